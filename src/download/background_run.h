#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

namespace ferrodot {

// A piece of work on a thread of its own that others can test and stop (the auto-task run).
class BackgroundRun {
  public:
    virtual ~BackgroundRun() = default;
    // false once the work has ended or was stopped.
    virtual bool IsRunning() const = 0;
    // Asks the work to end at once; it does nothing further. Returns without waiting.
    virtual void Stop() = 0;
};

// A BackgroundRun on a std::jthread. The body checks its stop_token before every step that
// changes anything; the destructor stops and joins.
class ThreadRun final : public BackgroundRun {
  public:
    explicit ThreadRun(std::function<void(std::stop_token)> body)
        : done_(std::make_shared<std::atomic<bool>>(false)),
          thread_([body = std::move(body), done = done_](std::stop_token token) {
              body(std::move(token));
              done->store(true);
          }) {}

    bool IsRunning() const override {
        return !done_->load() && !thread_.get_stop_token().stop_requested();
    }
    void Stop() override { thread_.request_stop(); }

  private:
    std::shared_ptr<std::atomic<bool>> done_;
    std::jthread thread_;
};

}  // namespace ferrodot
