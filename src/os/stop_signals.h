#pragma once

namespace ferrodot {

// For a program without an event loop: the requests to end it (SIGTERM and SIGINT, or the
// console's Ctrl+C, close and log-off) wait here instead of ending it at once. Make it before
// any thread starts, so that no other thread takes them. A closed connection does not end the
// program either. One at a time in a process.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks until such a request comes.
    void Wait();
};

}  // namespace ferrodot
