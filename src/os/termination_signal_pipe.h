#pragma once

#include "os/native_handle.h"

namespace ferrodot {

// SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C; on Windows the console's
// Ctrl+C, close and log-off, setting an event) turned into a byte on a
// descriptor that an event loop watches, since a signal handler may do no more than write one.
// One at a time in a process; its end puts back the default handling.
class TerminationSignalPipe {
  public:
    TerminationSignalPipe();
    ~TerminationSignalPipe();
    TerminationSignalPipe(const TerminationSignalPipe&) = delete;
    TerminationSignalPipe& operator=(const TerminationSignalPipe&) = delete;

    // The end to watch for reading (on Windows an event to wait on); kNoHandle when it could
    // not be made (no signal is taken then).
    NativeHandle ReadEnd() const;
    // Takes one signal's byte off the pipe.
    void TakeOne() const;
};

}  // namespace ferrodot
