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
        QCoreApplication::quit();
    });
}

// The notifier goes before the pipe it watches.
TerminationSignals::~TerminationSignals() {
    delete notifier_;
}

}  // namespace ferrodot
