#include "os/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace ferrodot {
namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    // Taken by sigwait below; every thread started later inherits the mask.
    const sigset_t set = StopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// The signals stay blocked: one that comes while the program winds down does not cut it short.
StopSignals::~StopSignals() = default;

void StopSignals::Wait() {
    const sigset_t set = StopSet();
    int received = 0;
    ::sigwait(&set, &received);
}

}  // namespace ferrodot
