/*
 * Runs each body on its own thread with a done flag shared between the thread and its list entry.
 */
#include "ui/worker_threads.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace ferrodot {

void WorkerThreads::Start(std::function<void(std::stop_token)> body) {
    if (Stopping()) return;
    // Erasing an entry joins its thread, which is brief once done is set.
    workers_.remove_if([](const Worker& worker) { return worker.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(
        Worker{done, std::jthread([body = std::move(body), done](std::stop_token stop) {
                   body(stop);
                   done->store(true);
               })});
}

void WorkerThreads::StopAll() {
    // Set first: an event served below may call Start, which must not change workers_ during the
    // loop.
    stopping_.store(true);
    // All are asked before any is awaited, so they wind down together.
    for (Worker& worker : workers_) worker.thread.request_stop();
    const auto running = [this] {
        return std::any_of(workers_.begin(), workers_.end(),
                           [](const Worker& worker) { return !worker.done->load(); });
    };
    while (running()) {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    workers_.clear();
}

}  // namespace ferrodot
