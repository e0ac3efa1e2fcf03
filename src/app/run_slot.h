#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ferrodot {

class BackgroundThreads;

// The one run of a kind that may go at a time (the auto-task run), on a thread of the shared
// owner. Others ask whether it goes and may stop it; the questions are virtual so that a test
// can let a run end at the very moment it is asked.
class RunSlot {
  public:
    explicit RunSlot(BackgroundThreads& threads) : threads_(threads) {}
    // Stops the runs still going and waits for them.
    virtual ~RunSlot();
    RunSlot(const RunSlot&) = delete;
    RunSlot& operator=(const RunSlot&) = delete;

    // Starts `body` unless the latest run is still going; false, with nothing started, when it
    // is (or when the program is ending). A run told to stop no longer counts as going, even
    // while its thread is on its way out.
    [[nodiscard]] bool StartIfIdle(std::function<void(std::stop_token)> body);
    // From a start until the body returns or the run is told to stop.
    virtual bool IsRunning() const;
    // A run was started and no longer goes.
    virtual bool Ended() const;
    // Asks the latest run to end; returns without waiting.
    virtual void Stop();
    // Waits until every run started so far has ended (tests).
    void Wait();

  private:
    struct Run {
        std::stop_source stop;
        std::shared_ptr<std::atomic<bool>> done;
        bool Going() const { return !done->load() && !stop.stop_requested(); }
    };

    BackgroundThreads& threads_;
    mutable std::mutex mutex_;
    std::optional<Run> latest_;
};

}  // namespace ferrodot
