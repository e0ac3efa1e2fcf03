#pragma once

#include <QObject>
#include <QPointer>

#include "app/logger.h"

class QPlainTextEdit;

namespace ferrodot {

// Appends log lines to the log box: at once on the UI thread, queued from any other thread
// (lines queued from one thread keep their order).
class LogBoxSink final : public QObject, public LogSink {
    Q_OBJECT

  public:
    explicit LogBoxSink(QPlainTextEdit* box, QObject* parent = nullptr);
    void AppendLogLine(const std::string& line) override;

  private:
    QPointer<QPlainTextEdit> box_;
};

}  // namespace ferrodot
