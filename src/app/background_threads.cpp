#include "app/background_threads.h"

#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

namespace ferrodot {

namespace {

// How often a waiting thread serves its events while threads it waits for have not ended.
constexpr std::chrono::milliseconds kPumpPeriod{10};

}  // namespace

BackgroundThreads::BackgroundThreads(std::function<void()> pump)
    : pump_(std::move(pump)), pumpThread_(std::this_thread::get_id()) {}

std::optional<std::stop_source> BackgroundThreads::Start(
    const void* owner, std::function<void(std::stop_token)> body) {
    std::list<Entry> ended;  // joined on the way out, after the lock
    std::lock_guard lock(mutex_);
    if (stopping_) return std::nullopt;
    ended = TakeEndedLocked();
    auto entry = threads_.insert(threads_.end(), Entry{owner, false, {}});
    try {
        // The thread marks its end under the lock, so it cannot do that before it is stored.
        entry->thread = std::jthread([this, entry, body = std::move(body)](std::stop_token stop) {
            body(std::move(stop));
            {
                std::lock_guard ending(mutex_);
                entry->done = true;
            }
            ended_.notify_all();
        });
    } catch (const std::system_error&) {
        threads_.erase(entry);  // out of threads: the work does not run
        return std::nullopt;
    }
    return entry->thread.get_stop_source();
}

void BackgroundThreads::StopAll() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    WaitFor(nullptr, true);
}

bool BackgroundThreads::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void BackgroundThreads::WaitFor(const void* owner, bool stop) {
    const std::thread::id self = std::this_thread::get_id();
    const bool pumping = pump_ && self == pumpThread_;
    const auto matches = [&](const Entry& entry) {
        return (owner == nullptr || entry.owner == owner) && entry.thread.get_id() != self;
    };
    std::list<Entry> ended;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Threads started while we wait (a tick starting a worker) are waited for as well.
        bool running = false;
        std::vector<std::stop_source> toStop;
        for (Entry& entry : threads_) {
            if (!matches(entry) || entry.done) continue;
            running = true;
            if (stop && !entry.thread.get_stop_token().stop_requested())
                toStop.push_back(entry.thread.get_stop_source());
        }
        if (!running) break;
        if (toStop.empty() && !pumping) {
            ended_.wait(lock);
            continue;
        }
        // Stop callbacks and events run unlocked: they may start or end threads themselves.
        lock.unlock();
        for (std::stop_source& source : toStop) source.request_stop();
        if (pumping) pump_();
        lock.lock();
        if (pumping) ended_.wait_for(lock, kPumpPeriod);
    }
    ended = TakeEndedLocked();
    lock.unlock();
}

std::list<BackgroundThreads::Entry> BackgroundThreads::TakeEndedLocked() {
    std::list<Entry> ended;
    for (auto it = threads_.begin(); it != threads_.end();) {
        const auto next = std::next(it);
        if (it->done) ended.splice(ended.end(), threads_, it);
        it = next;
    }
    return ended;
}

}  // namespace ferrodot
