#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace ferrodot::site {

// The pause before a retry, passed in so tests need not wait. false when a stop of `stop` ended
// it early.
class BackOff {
  public:
    virtual ~BackOff() = default;
    [[nodiscard]] virtual bool Wait(std::chrono::milliseconds pause,
                                    const std::stop_token& stop) = 0;
    // The time the pauses are measured against: a back-off that does not sleep keeps its own,
    // so spacing that counts time already passed does not depend on how fast a test runs.
    virtual std::chrono::steady_clock::time_point Now() const {
        return std::chrono::steady_clock::now();
    }
};

// Sleeps the pause; a stop wakes it at once.
class SleepingBackOff final : public BackOff {
  public:
    bool Wait(std::chrono::milliseconds pause, const std::stop_token& stop) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, stop, pause, [&stop] { return stop.stop_requested(); });
    }
};

}  // namespace ferrodot::site
