#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace ferrodot::parsing {

// How many requests one client address may send: `perSecond` on average, up to `burst` at once.
struct RateLimit {
    double perSecond = 0;  // 0: no limit
    double burst = 0;
};

// A token bucket per client address. One thread uses it. Addresses not seen for a while are
// forgotten, so many addresses cannot grow it without bound.
class ClientRateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ClientRateLimiter(RateLimit limit = {}, std::size_t maxClients = 4096)
        : limit_(limit), maxClients_(maxClients) {}

    void SetLimit(RateLimit limit) {
        limit_ = limit;
        buckets_.clear();
    }
    // Takes one request of `client` at `now`; false when the client has none left.
    bool Allow(const std::string& client, Clock::time_point now);
    std::size_t Clients() const { return buckets_.size(); }

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };

    void Forget(Clock::time_point now);

    RateLimit limit_;
    std::size_t maxClients_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace ferrodot::parsing
