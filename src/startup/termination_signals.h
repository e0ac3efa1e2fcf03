#pragma once

#include <QObject>

#include "os/termination_signal_pipe.h"

class QSocketNotifier;

namespace ferrodot {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C) into an ordinary quit of
// the event loop, so the program saves its settings and closes its log on the way out.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

  private:
    TerminationSignalPipe pipe_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ferrodot
