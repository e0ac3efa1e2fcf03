#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/clock.h"
#include "site/site_api.h"

namespace ferrodot::parsing {

// Answers of the site kept for a short time, so that the requests of one run (a listing, then
// the video and the audio stream of each episode) ask the site once. Only successes are kept.
// Callers asking for a key that is being loaded wait for that load instead of starting another.
// At most `capacity` answers are kept; the oldest go first.
template <class V>
class ExpiringCache {
  public:
    using Result = site::SiteResult<V>;

    ExpiringCache(const Clock& clock, std::chrono::seconds lifetime, std::size_t capacity)
        : clock_(clock), lifetime_(lifetime), capacity_(capacity) {}

    Result GetOrLoad(const std::string& key, const std::function<Result()>& load) {
        std::unique_lock lock(mutex_);
        if (auto found = slots_.find(key); found != slots_.end()) {
            Slot& slot = found->second;
            if (slot.pending) {
                auto waiting = slot.value;
                lock.unlock();
                return *waiting.get();
            }
            if (clock_.Now() < slot.expires) return *slot.value.get();
            slots_.erase(found);
        }
        MakeRoom();
        std::promise<std::shared_ptr<const Result>> promise;
        slots_.emplace(key, Slot{promise.get_future().share(), {}, ++stored_, true});
        lock.unlock();

        std::shared_ptr<const Result> result;
        try {
            result = std::make_shared<const Result>(load());
        } catch (...) {
            result = std::make_shared<const Result>(site::SiteError{500, "服务内部错误"});
        }
        promise.set_value(result);

        lock.lock();
        if (auto mine = slots_.find(key); mine != slots_.end() && mine->second.pending) {
            if (result->Ok()) {
                mine->second.pending = false;
                mine->second.order = ++stored_;
                mine->second.expires = clock_.Now() + lifetime_;
            } else {
                slots_.erase(mine);
            }
        }
        return *result;
    }

    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }

  private:
    struct Slot {
        std::shared_future<std::shared_ptr<const Result>> value;
        std::chrono::system_clock::time_point expires;
        std::uint64_t order = 0;  // when it was stored; the smallest goes first
        bool pending = false;
    };

    // Drops what has expired, then the oldest finished answers until one more fits.
    void MakeRoom() {
        if (slots_.size() < capacity_) return;
        const auto now = clock_.Now();
        std::erase_if(slots_, [&](const auto& item) {
            return !item.second.pending && item.second.expires <= now;
        });
        while (slots_.size() >= capacity_) {
            auto oldest = slots_.end();
            for (auto it = slots_.begin(); it != slots_.end(); ++it) {
                if (it->second.pending) continue;
                if (oldest == slots_.end() || it->second.order < oldest->second.order) oldest = it;
            }
            if (oldest == slots_.end()) return;  // all are loading; they finish soon
            slots_.erase(oldest);
        }
    }

    const Clock& clock_;
    const std::chrono::seconds lifetime_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<std::string, Slot> slots_;
    std::uint64_t stored_ = 0;
};

}  // namespace ferrodot::parsing
