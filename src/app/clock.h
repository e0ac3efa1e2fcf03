#pragma once

#include <chrono>

namespace ferrodot {

// Wall-clock time, passed in so log stamps and file names can be tested at fixed moments.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

class SystemClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace ferrodot
