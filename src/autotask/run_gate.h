#pragma once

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
        if (closed_) return false;
        std::forward<Change>(change)();
        return true;
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    bool Closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

  private:
    mutable std::mutex mutex_;
    bool closed_ = false;
};

}  // namespace ferrodot
