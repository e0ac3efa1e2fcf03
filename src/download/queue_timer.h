#pragma once

#include <chrono>

namespace ferrodot {

// The timer 队列时钟 that drives the queue clock. A period of 0 stops it; any other period
// (re)starts it. May be called from any thread; an implementation only posts the change.
class QueueTimer {
  public:
    virtual ~QueueTimer() = default;
    virtual void SetPeriod(std::chrono::milliseconds period) = 0;
    // A row was added or a running row ended: tick once as soon as possible, without waiting for
    // the period, so a free slot is filled at once. The regular ticks go on as they were; a timer
    // that is stopped ignores this. Called with the task table locked: only post the tick.
    virtual void TickSoon() {}
};

inline constexpr std::chrono::milliseconds kQueueClockPeriod{750};

}  // namespace ferrodot
