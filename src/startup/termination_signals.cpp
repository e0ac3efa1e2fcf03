#include "startup/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace ferrodot {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (pipe_.ReadEnd() < 0) return;
    notifier_ = new QSocketNotifier(pipe_.ReadEnd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        pipe_.TakeOne();
        received_ = true;
        // exit, not quit: quit would close the window first, and its close asks the user; a
        // signal (logout, kill, a service manager) ends the program without a question, the
        // queue kept as on every shutdown.
        QCoreApplication::exit(0);
    });
}

// The notifier goes before the pipe it watches.
TerminationSignals::~TerminationSignals() {
    delete notifier_;
}

}  // namespace ferrodot
