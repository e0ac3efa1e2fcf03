#include "os/termination_signal_pipe.h"

#include <windows.h>

#include <atomic>

namespace ferrodot {
namespace {

// Set by the console's handler thread; the event loop waits on it.
std::atomic<HANDLE> signalled{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    HANDLE ended = signalled.load();
    if (ended == nullptr) return FALSE;
    ::SetEvent(ended);
    // After a close the process ends when this returns: the event loop gets a moment first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(2000);
    return TRUE;
}

}  // namespace

TerminationSignalPipe::TerminationSignalPipe() {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return;
    signalled.store(event);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

TerminationSignalPipe::~TerminationSignalPipe() {
    HANDLE event = signalled.exchange(nullptr);
    if (event == nullptr) return;
    ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    ::CloseHandle(event);
}

NativeHandle TerminationSignalPipe::ReadEnd() const {
    HANDLE event = signalled.load();
    return event == nullptr ? kNoHandle : reinterpret_cast<NativeHandle>(event);
}

void TerminationSignalPipe::TakeOne() const {
    if (HANDLE event = signalled.load()) ::ResetEvent(event);
}

}  // namespace ferrodot
