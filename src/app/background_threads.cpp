/*
 * Runs named pieces of work on threads grouped by owner, and waits for them, with or without a
 * stop request and a time limit. The list of entries and the stopping flag sit in `shared_` under
 * one mutex, and each thread captures `shared_` to mark its own end there. Ended entries are moved
 * out under the lock at the next start or wait and joined after it is released. Once `StopAll` has
 * set the flag, no new thread starts.
 */
#include "app/background_threads.h"

#include <system_error>
#include <utility>

namespace ferrodot {

namespace {

// How often a waiting thread serves its events while threads it waits for have not ended.
constexpr std::chrono::milliseconds kPumpPeriod{10};

}  // namespace

// The constructing thread becomes the one whose waits run `pump`; waits on other threads just
// sleep.
BackgroundThreads::BackgroundThreads(std::function<void()> pump, HeldReport held)
    : pump_(std::move(pump)), held_(std::move(held)), pumpThread_(std::this_thread::get_id()) {}

// Returns the stop source the thread listens to, or nothing when the work will not run. A source
// passed in may be shared, so that one request stops several threads. An exception leaving `body`
// terminates the program.
std::optional<std::stop_source> BackgroundThreads::Start(const void* owner,
                                                         std::function<void(std::stop_token)> body,
                                                         std::string name,
                                                         std::optional<std::stop_source> stop) {
    std::list<Entry> ended;  // joined on the way out, after the lock
    std::lock_guard lock(shared_->mutex);
    // Read under the lock that `StopAll` sets it under, so a thread is either in the list before
    // its wait or refused.
    if (shared_->stopping) return std::nullopt;
    ended = TakeEndedLocked();
    std::list<Entry>& threads = shared_->threads;
    auto entry =
        threads.insert(threads.end(), Entry{.owner = owner,
                                            .name = std::move(name),
                                            .stop = stop ? std::move(*stop) : std::stop_source(),
                                            .done = false,
                                            .abandoned = false,
                                            .thread = {}});
    // `entry` is a list iterator and stays valid while other entries come and go, so the thread
    // can keep it. It captures `shared_` and not `this`, so marking its end does not touch this
    // object.
    try {
        // The thread marks its end under the lock, so it cannot do that before it is stored.
        entry->thread = std::jthread(
            [shared = shared_, entry, token = entry->stop.get_token(), body = std::move(body)] {
                body(token);
                {
                    std::lock_guard ending(shared->mutex);
                    entry->done = true;
                }
                shared->ended.notify_all();
            });
    } catch (const std::system_error&) {
        threads.erase(entry);  // out of threads: the work does not run
        return std::nullopt;
    }
    return entry->stop;
}

// The flag is set in a block of its own, because `WaitFor` takes the same mutex again. The null
// owner means the threads of every owner, and the report runs with the lock released.
std::vector<std::string> BackgroundThreads::StopAll(std::chrono::milliseconds deadline) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    std::vector<std::string> held = WaitFor(nullptr, true, deadline);
    if (!held.empty() && held_) held_(held);
    return held;
}

bool BackgroundThreads::Stopping() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->stopping;
}

std::vector<std::string> BackgroundThreads::WaitFor(
    const void* owner, bool stop, std::optional<std::chrono::milliseconds> deadline) {
    const std::thread::id self = std::this_thread::get_id();
    const bool pumping = pump_ && self == pumpThread_;
    // Without a deadline this is just the current time, and it goes unused: both places that read
    // it test `deadline` first.
    const auto until =
        std::chrono::steady_clock::now() + deadline.value_or(std::chrono::milliseconds(0));
    // The calling thread is left out, so work may wait for its own owner's other threads without
    // waiting for itself forever.
    const auto matches = [&](const Entry& entry) {
        return (owner == nullptr || entry.owner == owner) && entry.thread.get_id() != self &&
               !entry.done && !entry.abandoned;
    };
    std::vector<std::string> held;
    std::list<Entry> ended;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        // Threads started while we wait (a tick starting a worker) are waited for as well.
        bool running = false;
        std::vector<std::stop_source> toStop;
        for (Entry& entry : shared_->threads) {
            if (!matches(entry)) continue;
            running = true;
            if (stop && !entry.stop.stop_requested()) toStop.push_back(entry.stop);
        }
        if (!running) break;
        // Time counts only when nobody is left to ask. With a deadline of 0, the first round
        // requests the stops and a later one abandons what still runs, so each thread is asked
        // before it is given up.
        if (deadline && toStop.empty() && std::chrono::steady_clock::now() >= until) {
            // Left to end on their own; whatever they use may go once this returns.
            for (Entry& entry : shared_->threads) {
                if (!matches(entry)) continue;
                held.push_back(entry.name);
                // The entry stays listed until its thread marks it done, because the thread still
                // writes to it. Detaching keeps the later removal from joining.
                entry.abandoned = true;
                entry.thread.detach();
            }
            break;
        }
        if (toStop.empty() && !pumping) {
            if (deadline) {
                shared_->ended.wait_until(lock, until);
            } else {
                shared_->ended.wait(lock);
            }
            // Each wake-up scans the list again, so a spurious one or the end of an unrelated
            // thread does no harm.
            continue;
        }
        // Stop callbacks and events run unlocked: they may start or end threads themselves.
        lock.unlock();
        for (std::stop_source& source : toStop) source.request_stop();
        if (pumping) pump_();
        lock.lock();
        // A wait without a pump goes straight back to the scan, since a thread may have ended, and
        // notified, while the lock was released.
        if (pumping) shared_->ended.wait_for(lock, kPumpPeriod);
    }
    // This collects ended threads of all owners. The caller's own entry is not done while its body
    // runs, so it never joins itself.
    ended = TakeEndedLocked();
    lock.unlock();
    return held;
}

// Names are joined with "、", and an empty one gets a placeholder: {"a", ""} ends in "a、未命名线程".
std::string HeldThreadsText(const std::vector<std::string>& names) {
    std::string text = "以下线程未在限时内结束，程序不再等待：";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += "、";
        text += names[i].empty() ? "未命名线程" : names[i];
    }
    return text;
}

// The caller must hold the mutex, and should let the returned list go only after releasing it, as
// destroying the entries joins their threads.
std::list<BackgroundThreads::Entry> BackgroundThreads::TakeEndedLocked() {
    std::list<Entry> ended;
    std::list<Entry>& threads = shared_->threads;
    for (auto it = threads.begin(); it != threads.end();) {
        // Taken before the splice, after which `it` belongs to `ended` and would step through the
        // wrong list.
        const auto next = std::next(it);
        if (it->done) ended.splice(ended.end(), threads, it);
        it = next;
    }
    return ended;
}

}  // namespace ferrodot
