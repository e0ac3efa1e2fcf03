#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/services.h"

namespace ferrodot {

class BackgroundThreads;
class QueuePause;
class QueueTimer;
class RunSlot;
class TaskTable;

// What the queue clock works with. The hooks may be called from the UI thread or from the one
// extra tick of StopAll; the composition root carries them where they must run.
struct QueueClockParts {
    TaskTable& table;
    QueueTimer& timer;
    Services services;
    std::function<void()> shutdown;                        // the program's Shutdown
    std::function<void(int)> exitProcess;                  // ends the program with this code
    std::function<void(std::chrono::milliseconds)> sleep;  // the pause before exit or restart
    // Starts a program without waiting (LaunchProgram); program path and argument vector.
    std::function<void(const std::string&, const std::vector<std::string>&)> launch;
    std::string programFolder;  // the restart starts programFolder + "/" + exeName
    std::string exeName;
    const QueuePause* pause = nullptr;  // no task starts while the site limits the access rate
};

// The heartbeat of the downloads: each tick starts at most one queued task while fewer than the
// allowed number run, and ends or restarts the program when an unattended queue is done.
class QueueClock {
  public:
    // `autoTaskRun` is the auto-task run the clock waits for and stops; the extra tick of
    // StopAll runs on a thread of the services' threads.
    QueueClock(QueueClockParts parts, RunSlot& autoTaskRun)
        : parts_(std::move(parts)), autoTaskRun_(autoTaskRun) {}
    ~QueueClock();
    QueueClock(const QueueClock&) = delete;
    QueueClock& operator=(const QueueClock&) = delete;

    // The timer's handler.
    void Tick();
    // The allowed number was raised: queued rows start into every free slot at once instead of
    // one per tick.
    void FillFreeSlots();
    // "停止所有任务": after a timed confirmation stops the auto-task run, the clock and every
    // task, then ticks once more on a thread of its own.
    void StopAll();
    // Waits for the extra tick of StopAll (tests).
    void WaitForExtraTick();

  private:
    void End(const char* message, bool restart);
    bool Paused() const;

    QueueClockParts parts_;
    RunSlot& autoTaskRun_;
    // Requested once, by the tick that ends or restarts the program; no tick works after it.
    std::stop_source ending_;
};

}  // namespace ferrodot
