#include "site/request_pacer.h"

namespace ferrodot::site {

RequestPacer::RequestPacer(BackOff& backOff, std::chrono::milliseconds gap, std::stop_token stop)
    : backOff_(backOff), gap_(gap), stop_(std::move(stop)), random_(std::random_device{}()) {}

bool RequestPacer::Pace() {
    std::chrono::milliseconds wait{0};
    {
        std::lock_guard lock(mutex_);
        const auto now = backOff_.Now();
        const auto jitter = std::chrono::milliseconds(
            gap_.count() > 0 ? static_cast<long long>(random_() % (gap_.count() / 4 + 1)) : 0);
        // The turn is taken under the lock, the wait is outside it: a second caller queues
        // behind this one's slot instead of behind its sleep.
        const auto start = next_ > now ? next_ : now;
        next_ = start + gap_ + jitter;
        wait = std::chrono::ceil<std::chrono::milliseconds>(start - now);
    }
    return wait.count() <= 0 || backOff_.Wait(wait, stop_);
}

}  // namespace ferrodot::site
