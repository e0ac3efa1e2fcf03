#pragma once

#include <atomic>
#include <optional>

#include "app/settings_store.h"

namespace ferrodot::test {

// The per-user value "autoTask" in memory; `written` tells whether a write happened.
class MemoryUserValues final : public UserValueStore {
  public:
    explicit MemoryUserValues(std::uint32_t value = 0) : value_(value) {}
    std::uint32_t ReadAutoTask() const override { return value_; }
    void WriteAutoTask(std::uint32_t value) override {
        value_ = value;
        written_ = true;
    }
    bool written() const { return written_; }

  private:
    std::atomic<std::uint32_t> value_;
    std::atomic<bool> written_ = false;
};

}  // namespace ferrodot::test
