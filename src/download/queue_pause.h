#pragma once

#include <chrono>
#include <mutex>

#include "app/clock.h"

namespace ferrodot {

// The whole queue waits while the video site limits the access rate: no queued task starts
// until the pause is over, and the workers that met the limit wait it out before they try again.
// Safe from any thread.
class QueuePause {
  public:
    explicit QueuePause(const Clock& clock) : clock_(clock) {}

    // Pauses the queue for `length` from now, or longer when it is paused longer already. true
    // when the queue was not paused before, so that the pause is told once.
    bool Begin(std::chrono::seconds length) {
        std::lock_guard lock(mutex_);
        const auto now = clock_.Now();
        const bool fresh = now >= until_;
        if (now + length > until_) until_ = now + length;
        return fresh;
    }

    bool Active() const { return Remaining() > std::chrono::milliseconds(0); }

    std::chrono::milliseconds Remaining() const {
        std::lock_guard lock(mutex_);
        const auto now = clock_.Now();
        return now >= until_ ? std::chrono::milliseconds(0)
                             : std::chrono::duration_cast<std::chrono::milliseconds>(until_ - now);
    }

  private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point until_{};
};

}  // namespace ferrodot
