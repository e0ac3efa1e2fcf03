#pragma once

#include <chrono>
#include <ctime>
#include <mutex>

#include "app/clock.h"

namespace ferrodot::test {

// A local civil time as a time point, whatever the machine's time zone.
inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour,
                                                       int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A clock that always reads the same time.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(std::chrono::system_clock::time_point now) : now_(now) {}
    FixedClock(int year, int month, int day, int hour, int minute, int second)
        : now_(LocalTime(year, month, day, hour, minute, second)) {}
    std::chrono::system_clock::time_point Now() const override { return now_; }

  private:
    std::chrono::system_clock::time_point now_;
};

// A clock that moves only when the test moves it; safe from many threads.
class SteppedClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void Advance(std::chrono::system_clock::duration step) {
        std::lock_guard lock(mutex_);
        now_ += step;
    }

  private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1702204169)};
};

}  // namespace ferrodot::test
