#pragma once

#include <chrono>

namespace ferrodot {

// The timer 队列时钟 that drives the queue clock. A period of 0 stops it; any other period
// (re)starts it. May be called from any thread; an implementation only posts the change.
class QueueTimer {
  public:
    virtual ~QueueTimer() = default;
    virtual void SetPeriod(std::chrono::milliseconds period) = 0;
};

inline constexpr std::chrono::milliseconds kQueueClockPeriod{750};

}  // namespace ferrodot
