#pragma once

namespace ferrodot {

// SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C) turned into a byte on a
// descriptor that an event loop watches, since a signal handler may do no more than write one.
// One at a time in a process; its end puts back the default handling.
class TerminationSignalPipe {
  public:
    TerminationSignalPipe();
    ~TerminationSignalPipe();
    TerminationSignalPipe(const TerminationSignalPipe&) = delete;
    TerminationSignalPipe& operator=(const TerminationSignalPipe&) = delete;

    // The end to watch for reading; -1 when the pipe could not be made (no signal is taken then).
    int ReadEnd() const;
    // Takes one signal's byte off the pipe.
    void TakeOne() const;
};

}  // namespace ferrodot
