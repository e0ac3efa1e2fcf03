/*
 * Lets one run go at a time by remembering the latest start's stop source and done flag; the
 * thread itself belongs to BackgroundThreads, with this object as its owner key.
 */
#include "app/run_slot.h"

#include <utility>

#include "app/background_threads.h"

namespace ferrodot {

RunSlot::~RunSlot() {
    threads_.Stop(this);
}

bool RunSlot::StartIfIdle(std::function<void(std::stop_token)> body) {
    // Held across check and start, so two callers can't both find the slot idle.
    std::lock_guard lock(mutex_);
    if (latest_ && latest_->Going()) return false;
    // Shared with the thread, because a stopped run may still be finishing after a newer one has
    // replaced latest_.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::stop_source> stop =
        threads_.Start(this, [body = std::move(body), done](std::stop_token token) {
            body(std::move(token));
            done->store(true);
        });
    if (!stop) return false;
    latest_ = Run{*stop, done};
    return true;
}

bool RunSlot::IsRunning() const {
    std::lock_guard lock(mutex_);
    return latest_ && latest_->Going();
}

bool RunSlot::Ended() const {
    std::lock_guard lock(mutex_);
    return latest_ && !latest_->Going();
}

void RunSlot::Stop() {
    std::stop_source stop = std::stop_source(std::nostopstate);
    {
        std::lock_guard lock(mutex_);
        if (latest_) stop = latest_->stop;
    }
    // Unlocked: the run's stop callback may wait for a change that is under way.
    stop.request_stop();
}

void RunSlot::Wait() {
    threads_.Wait(this);
}

}  // namespace ferrodot
