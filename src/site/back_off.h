#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace ferrodot::site {

// The pause before a retry, passed in so tests need not wait. false when `cancel` ended it early.
class BackOff {
  public:
    virtual ~BackOff() = default;
    virtual bool Wait(std::chrono::milliseconds pause, const std::atomic<bool>* cancel) = 0;
};

class SleepingBackOff final : public BackOff {
  public:
    bool Wait(std::chrono::milliseconds pause, const std::atomic<bool>* cancel) override {
        constexpr std::chrono::milliseconds kSlice{50};
        const auto end = std::chrono::steady_clock::now() + pause;
        for (auto now = std::chrono::steady_clock::now(); now < end;
             now = std::chrono::steady_clock::now()) {
            if (cancel != nullptr && cancel->load()) return false;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
        }
        return cancel == nullptr || !cancel->load();
    }
};

}  // namespace ferrodot::site
