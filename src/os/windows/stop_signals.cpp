#include "os/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace ferrodot {
namespace {

// Set by the console's handler thread, waited on by Wait.
std::atomic<HANDLE> requested{nullptr};
// Set once the program has wound down: a closing console waits for it, a few seconds at most.
std::atomic<HANDLE> finished{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (HANDLE stop = requested.load()) ::SetEvent(stop);
    const bool ending =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    // The process ends when this returns from a close: give the wind-down its time first.
    if (HANDLE done = finished.load(); ending && done != nullptr) ::WaitForSingleObject(done, 5000);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
    requested.store(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    finished.store(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    if (HANDLE done = finished.load()) ::SetEvent(done);
}

void StopSignals::Wait() {
    if (HANDLE stop = requested.load()) ::WaitForSingleObject(stop, INFINITE);
}

}  // namespace ferrodot
