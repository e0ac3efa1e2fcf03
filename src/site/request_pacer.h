#pragma once

#include <chrono>
#include <mutex>
#include <random>

#include "site/back_off.h"

namespace ferrodot::site {

// Spaces requests of one kind out: each waits until `gap` (and up to a quarter more at random)
// has passed since the one before it, so reading a long list page by page never bursts.
class RequestPacer {
  public:
    RequestPacer(BackOff& backOff, std::chrono::milliseconds gap);

    // Waits for this request's turn. Requests from several threads take turns.
    void Pace();

  private:
    BackOff& backOff_;
    const std::chrono::milliseconds gap_;
    std::mutex mutex_;
    std::minstd_rand random_;
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace ferrodot::site
