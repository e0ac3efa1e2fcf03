#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

namespace ferrodot {

// The threads of one kind of background work (one per playback, the update check), owned by the
// UI thread. Stopping asks every thread to stop and waits for it while still serving the UI
// thread's events, so that a worker waiting for a box or a queued call cannot hang the shutdown.
class WorkerThreads {
  public:
    WorkerThreads() = default;
    ~WorkerThreads() { StopAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Call on the UI thread. Threads that have ended are cleaned up here.
    void Start(std::function<void(std::stop_token)> body);
    // Call on the UI thread; afterwards Start does nothing.
    void StopAll();
    // True from StopAll on; any thread may ask.
    bool Stopping() const { return stopping_.load(); }

  private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    std::list<Worker> workers_;
    std::atomic<bool> stopping_{false};
};

}  // namespace ferrodot
