#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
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
// The answers kept take at most `maxBytes` (as `bytesOf` counts them, with their keys); the
// oldest go first, and one larger than that is handed out but not kept. `dropped` hears of the
// bytes that went to make room.
template <class V>
class ExpiringCache {
  public:
    using Result = site::SiteResult<V>;
    using BytesOf = std::function<std::size_t(const V&)>;
    using Dropped = std::function<void(std::size_t bytes)>;

    ExpiringCache(const Clock& clock, std::chrono::seconds lifetime, std::size_t maxBytes,
                  BytesOf bytesOf, Dropped dropped = {})
        : clock_(clock),
          lifetime_(lifetime),
          maxBytes_(maxBytes),
          bytesOf_(std::move(bytesOf)),
          dropped_(std::move(dropped)) {}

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
            Erase(found);
        }
        std::promise<std::shared_ptr<const Result>> promise;
        slots_.emplace(key, Slot{.value = promise.get_future().share(),
                                 .expires = {},
                                 .order = ++stored_,
                                 .bytes = 0,
                                 .pending = true});
        lock.unlock();

        std::shared_ptr<const Result> result;
        try {
            result = std::make_shared<const Result>(load());
        } catch (...) {
            result = std::make_shared<const Result>(site::SiteError{500, "服务内部错误"});
        }
        promise.set_value(result);

        std::size_t dropped = 0;
        lock.lock();
        if (auto mine = slots_.find(key); mine != slots_.end() && mine->second.pending) {
            const std::size_t bytes =
                result->Ok() ? key.size() + kSlotBytes + bytesOf_(result->Value()) : 0;
            if (result->Ok() && bytes <= maxBytes_) {
                mine->second.pending = false;
                mine->second.order = ++stored_;
                mine->second.expires = clock_.Now() + lifetime_;
                mine->second.bytes = bytes;
                bytes_ += bytes;
                dropped = MakeRoom();
            } else {
                slots_.erase(mine);
            }
        }
        lock.unlock();
        if (dropped > 0 && dropped_) dropped_(dropped);
        return *result;
    }

    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }
    // What the kept answers take, as counted.
    std::size_t Bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

  private:
    struct Slot {
        std::shared_future<std::shared_ptr<const Result>> value;
        std::chrono::system_clock::time_point expires;
        std::uint64_t order = 0;  // when it was stored; the smallest goes first
        std::size_t bytes = 0;    // counted once stored
        bool pending = false;
    };
    // A slot and its place in the map, besides its key and value.
    static constexpr std::size_t kSlotBytes = sizeof(Slot) + 64;

    void Erase(typename std::map<std::string, Slot>::iterator slot) {
        bytes_ -= slot->second.bytes;
        slots_.erase(slot);
    }

    // Drops what has expired, then the oldest answers until the rest fit; the bytes dropped.
    std::size_t MakeRoom() {
        if (bytes_ <= maxBytes_) return 0;
        const std::size_t before = bytes_;
        const auto now = clock_.Now();
        for (auto it = slots_.begin(); it != slots_.end();) {
            const auto next = std::next(it);
            if (!it->second.pending && it->second.expires <= now) Erase(it);
            it = next;
        }
        while (bytes_ > maxBytes_) {
            auto oldest = slots_.end();
            for (auto it = slots_.begin(); it != slots_.end(); ++it) {
                if (it->second.pending) continue;
                if (oldest == slots_.end() || it->second.order < oldest->second.order) oldest = it;
            }
            if (oldest == slots_.end()) break;
            Erase(oldest);
        }
        return before - bytes_;
    }

    const Clock& clock_;
    const std::chrono::seconds lifetime_;
    const std::size_t maxBytes_;
    const BytesOf bytesOf_;
    const Dropped dropped_;
    mutable std::mutex mutex_;
    std::map<std::string, Slot> slots_;
    std::size_t bytes_ = 0;
    std::uint64_t stored_ = 0;
};

}  // namespace ferrodot::parsing
