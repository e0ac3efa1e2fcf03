#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace ferrodot {

// Every change a background run makes passes through its gate. The gate closes with the run's
// stop; closing waits for the change that is passing, so a stop never cuts one in half, and lets
// none through afterwards.
class RunGate {
  public:
    RunGate() = default;
    // Closes when `runStop` is requested.
    explicit RunGate(const std::stop_token& runStop) { closeWith_.emplace(runStop, Closer{this}); }
    RunGate(const RunGate&) = delete;
    RunGate& operator=(const RunGate&) = delete;

    // Runs `change` unless the gate is closed; false when it is.
    template <typename Change>
    bool Pass(Change&& change) {
        std::lock_guard lock(mutex_);
        if (closed_.stop_requested()) return false;
        std::forward<Change>(change)();
        return true;
    }
    void Close() { closed_.request_stop(); }
    // Never waits for a passing change: it is asked under other locks (the task table's) that
    // the passing change itself may be waiting for.
    bool Closed() const { return closed_.stop_requested(); }

  private:
    struct Waiter {
        RunGate* gate;
        void operator()() const { std::lock_guard wait(gate->mutex_); }
    };
    struct Closer {
        RunGate* gate;
        void operator()() const { gate->Close(); }
    };

    std::mutex mutex_;
    std::stop_source closed_;
    // Closing waits for the change that is passing.
    const std::stop_callback<Waiter> waitForChange_{closed_.get_token(), Waiter{this}};
    // Declared last: it goes first, before what it closes.
    std::optional<std::stop_callback<Closer>> closeWith_;
};

}  // namespace ferrodot
