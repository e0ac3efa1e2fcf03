/*
 * Turns termination signals into bytes on a socket pair, so that an event loop can wait for them
 * like any other input. The constructor creates the pair before it installs the handler that
 * writes to it. The pair is shared by the whole process, so only one object should live at a time.
 */
#include "os/termination_signal_pipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace ferrodot {
namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

// SIGTERM arrives as the byte 15. The write end is non-blocking, so a full buffer loses the byte
// instead of hanging the handler.
void OnSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

TerminationSignalPipe::TerminationSignalPipe() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignalPipe::~TerminationSignalPipe() {
    if (signalPipe[0] < 0) return;
    // Default actions come back before the close, so no later signal makes the handler write to a
    // closed descriptor.
    for (int number : kSignals) ::signal(number, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

NativeHandle TerminationSignalPipe::ReadEnd() const {
    return signalPipe[0];
}

// The read end blocks, so call this only once it is readable.
void TerminationSignalPipe::TakeOne() const {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
}

}  // namespace ferrodot
