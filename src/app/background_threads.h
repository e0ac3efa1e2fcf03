#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace ferrodot {

// Every thread of the program besides the UI thread starts here and ends here, under one rule:
// a stop asks the thread to end (its stop_token) and waits until it has, while the thread that
// waits keeps serving its own events through `pump`. So a thread that is waiting for the UI
// thread (a box, a queued call) cannot hang the stop, and no thread is left once StopAll returns.
// Threads are started for an owner, the object whose members they use, and that object stops
// its own threads before it goes.
class BackgroundThreads {
  public:
    // `pump` serves pending events of the thread that made this object; it is called now and
    // then while that thread waits. Without it waiting simply blocks.
    explicit BackgroundThreads(std::function<void()> pump = {});
    ~BackgroundThreads() { StopAll(); }
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    // Starts `body` on a thread of its own for `owner`; any thread may start one. The stop source
    // stops only this thread. nullopt, with nothing started, once StopAll has begun.
    std::optional<std::stop_source> Start(const void* owner,
                                          std::function<void(std::stop_token)> body);
    // Waits for the threads of `owner` started so far, without asking them to end.
    void Wait(const void* owner) { WaitFor(owner, false); }
    // Asks the threads of `owner` to end and waits for them.
    void Stop(const void* owner) { WaitFor(owner, true); }
    // Asks every thread to end and waits for all of them; afterwards Start starts nothing.
    void StopAll();
    bool Stopping() const;

  private:
    struct Entry {
        const void* owner;
        bool done = false;
        std::jthread thread;
    };

    // Every thread when `owner` is nullptr. A thread never waits for itself.
    void WaitFor(const void* owner, bool stop);
    // Takes the threads that have ended out of the list; the caller joins them unlocked.
    std::list<Entry> TakeEndedLocked();

    const std::function<void()> pump_;
    const std::thread::id pumpThread_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::list<Entry> threads_;
    bool stopping_ = false;
};

}  // namespace ferrodot
