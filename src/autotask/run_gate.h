#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace ferrodot {

// Every change a background run makes passes through its gate. Closing the gate waits for the
// change that is passing, so a stop never cuts one in half, and lets none through afterwards.
class RunGate {
  public:
    // Runs `change` unless the gate is closed; false when it is.
    template <typename Change>
    bool Pass(Change&& change) {
        std::lock_guard lock(mutex_);
        if (closed_.load()) return false;
        std::forward<Change>(change)();
        return true;
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_.store(true);
    }
    // Never waits for a passing change: it is asked under other locks (the task table's) that
    // the passing change itself may be waiting for.
    bool Closed() const { return closed_.load(); }

  private:
    std::mutex mutex_;
    std::atomic<bool> closed_{false};
};

}  // namespace ferrodot
