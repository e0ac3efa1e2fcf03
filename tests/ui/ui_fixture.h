#pragma once

#include <QCoreApplication>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "app/clock.h"

namespace ferrodot::test {

// A clock that always reads the same local time.
class FixedClock final : public Clock {
  public:
    FixedClock(int year, int month, int day, int hour, int minute, int second) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        now_ = std::chrono::system_clock::from_time_t(std::mktime(&local));
    }
    std::chrono::system_clock::time_point Now() const override { return now_; }

  private:
    std::chrono::system_clock::time_point now_;
};

// Lets queued calls and deferred deletes run.
inline void ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Lets queued calls run until `done` holds; false once `seconds` have passed without it.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ferrodot::test
