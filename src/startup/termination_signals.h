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

    // A signal came. One taken while start-up ran the events itself finds no loop to quit, so
    // the start-up asks this before it enters the loop.
    bool Received() const { return received_; }

  private:
    TerminationSignalPipe pipe_;
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

}  // namespace ferrodot
