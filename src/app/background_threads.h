#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ferrodot {

// How long StopAll waits for the threads before it names the ones that hold it and goes on.
inline constexpr std::chrono::milliseconds kStopAllDeadline{15000};

// Every thread of the program besides the UI thread starts here and ends here, under one rule:
// a stop asks the thread to end (its stop_token) and waits until it has, while the thread that
// waits keeps serving its own events through `pump`. So a thread that is waiting for the UI
// thread (a box, a queued call) cannot hang the stop. StopAll waits up to a deadline: a thread
// that has not ended by then is named through `held` and left behind, so the program still ends.
// Threads are started for an owner, the object whose members they use, and that object stops
// its own threads before it goes.
class BackgroundThreads {
  public:
    // Told the names of the threads StopAll left behind.
    using HeldReport = std::function<void(const std::vector<std::string>& names)>;

    // `pump` serves pending events of the thread that made this object; it is called now and
    // then while that thread waits. Without it waiting simply blocks.
    explicit BackgroundThreads(std::function<void()> pump = {}, HeldReport held = {});
    ~BackgroundThreads() { StopAll(); }
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    // Starts `body` on a thread of its own for `owner`; any thread may start one. `name` says
    // what it does when it holds up StopAll. The thread's stop is `stop` when given (its owner
    // keeps the source and stops it itself as well), else one of its own; the source returned
    // stops only this thread. nullopt, with nothing started, once StopAll has begun.
    std::optional<std::stop_source> Start(const void* owner,
                                          std::function<void(std::stop_token)> body,
                                          std::string name = {},
                                          std::optional<std::stop_source> stop = std::nullopt);
    // Waits for the threads of `owner` started so far, without asking them to end.
    void Wait(const void* owner) { WaitFor(owner, false, std::nullopt); }
    // Asks the threads of `owner` to end and waits for them.
    void Stop(const void* owner) { WaitFor(owner, true, std::nullopt); }
    // Asks every thread to end and waits for them, at most `deadline`; afterwards Start starts
    // nothing. The names of the threads still running then, which are left to end on their own.
    std::vector<std::string> StopAll(std::chrono::milliseconds deadline = kStopAllDeadline);
    bool Stopping() const;

  private:
    struct Entry {
        const void* owner;
        std::string name;
        std::stop_source stop;
        bool done = false;
        bool abandoned = false;  // left behind by StopAll: nobody waits for it or joins it
        std::jthread thread;
    };
    // Shared with the threads, so that one left behind can still mark its end after this goes.
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::list<Entry> threads;
        bool stopping = false;
    };

    // Every thread when `owner` is nullptr. A thread never waits for itself. The names of the
    // threads still running when `deadline` has passed.
    std::vector<std::string> WaitFor(const void* owner, bool stop,
                                     std::optional<std::chrono::milliseconds> deadline);
    // Takes the threads that have ended out of the list; the caller joins them unlocked.
    std::list<Entry> TakeEndedLocked();

    const std::function<void()> pump_;
    const HeldReport held_;
    const std::thread::id pumpThread_;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The log line that names the threads StopAll left behind.
std::string HeldThreadsText(const std::vector<std::string>& names);

}  // namespace ferrodot
