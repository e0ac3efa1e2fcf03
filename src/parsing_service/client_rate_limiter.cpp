/*
 * Limits requests with a token bucket per client. Allow refills the client's bucket for the time
 * passed, then takes one token or refuses. Forget runs only when a new client meets a full table.
 */
#include "parsing_service/client_rate_limiter.h"

#include <algorithm>
#include <vector>

namespace ferrodot::parsing {

bool ClientRateLimiter::Allow(const std::string& client, Clock::time_point now) {
    if (limit_.perSecond <= 0) return true;
    // A request costs a whole token, so a burst below 1 would refuse everyone forever.
    const double burst = std::max(limit_.burst, 1.0);
    auto found = buckets_.find(client);
    if (found == buckets_.end()) {
        if (buckets_.size() >= maxClients_) Forget(now);
        found = buckets_.emplace(client, Bucket{burst, now}).first;
    }
    Bucket& bucket = found->second;
    const std::chrono::duration<double> passed = now - bucket.updated;
    // With 2 per second and a burst of 5, a bucket at 0.5 holds 3.5 after 1.5 seconds and 2.5 once
    // served. A `now` earlier than the last one adds nothing.
    bucket.tokens =
        std::min(burst, bucket.tokens + std::max(0.0, passed.count()) * limit_.perSecond);
    // Set on refusals too, as the refill above is already in `tokens`; otherwise the same time
    // would be credited twice.
    bucket.updated = now;
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

void ClientRateLimiter::Forget(Clock::time_point now) {
    // A bucket that has filled up again holds nothing a new one would not.
    const double burst = std::max(limit_.burst, 1.0);
    std::erase_if(buckets_, [&](const auto& item) {
        const std::chrono::duration<double> passed = now - item.second.updated;
        return item.second.tokens + passed.count() * limit_.perSecond >= burst;
    });
    // Still full of busy clients: the oldest half goes.
    if (buckets_.size() >= maxClients_) {
        std::vector<Clock::time_point> times;
        times.reserve(buckets_.size());
        for (const auto& item : buckets_) times.push_back(item.second.updated);
        auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        const Clock::time_point cut = *middle;
        // Buckets sharing the cut time go as well, so more than half may be dropped. A dropped
        // client that returns starts with a full bucket.
        std::erase_if(buckets_, [&](const auto& item) { return item.second.updated <= cut; });
    }
}

}  // namespace ferrodot::parsing
