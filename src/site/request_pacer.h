#pragma once

#include <chrono>
#include <mutex>
#include <random>
#include <stop_token>

#include "site/back_off.h"

namespace ferrodot::site {

// Spaces requests of one kind out: each waits until `gap` (and up to a quarter more at random)
// has passed since the one before it, so reading a long list page by page never bursts.
class RequestPacer {
  public:
    // A stop of `stop` ends a wait at once.
    RequestPacer(BackOff& backOff, std::chrono::milliseconds gap, std::stop_token stop = {});

    // Waits for this request's turn; requests from several threads take turns. false when the
    // wait was stopped.
    bool Pace();

  private:
    BackOff& backOff_;
    const std::chrono::milliseconds gap_;
    const std::stop_token stop_;
    std::mutex mutex_;
    std::minstd_rand random_;
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace ferrodot::site
