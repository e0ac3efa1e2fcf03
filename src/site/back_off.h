#pragma once

#include <chrono>
#include <thread>

namespace ferrodot::site {

// The pause before a retry, passed in so tests need not wait.
class BackOff {
  public:
    virtual ~BackOff() = default;
    virtual void Wait(std::chrono::milliseconds pause) = 0;
};

class SleepingBackOff final : public BackOff {
  public:
    void Wait(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace ferrodot::site
