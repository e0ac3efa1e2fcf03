/*
 * Hands log lines to the text box on the sink's own thread; the closure holds a QPointer, so a
 * queued line that arrives after the box is destroyed is dropped.
 */
#include "ui/log_box_sink.h"

#include <QPlainTextEdit>
#include <QThread>

namespace ferrodot {

LogBoxSink::LogBoxSink(QPlainTextEdit* box, QObject* parent) : QObject(parent), box_(box) {}

void LogBoxSink::AppendLogLine(const std::string& line) {
    const QString text = QString::fromStdString(line);
    auto append = [box = box_, text] {
        if (box) box->appendPlainText(text);
    };
    if (QThread::currentThread() == thread()) {
        append();
    } else {
        QMetaObject::invokeMethod(this, append, Qt::QueuedConnection);
    }
}

}  // namespace ferrodot
