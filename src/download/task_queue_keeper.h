#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "download/task_queue_file.h"

namespace ferrodot {

class BackgroundThreads;
class Logger;
class TaskTable;

// Keeps the task table in its queue file: each change is written atomically on a thread of its
// own (a burst of changes once), so a program that is killed loses at most the last moment, and
// the next start puts the rows back.
class TaskQueueKeeper {
  public:
    TaskQueueKeeper(TaskTable& table, std::string path, Logger& logger, BackgroundThreads& threads);
    // Stops its thread and writes what has not been written yet.
    ~TaskQueueKeeper();
    TaskQueueKeeper(const TaskQueueKeeper&) = delete;
    TaskQueueKeeper& operator=(const TaskQueueKeeper&) = delete;

    // Puts the file's rows into the (empty) table, then follows every change of the table. A row
    // whose files would lie outside `saveFolder` (an edited file) is dropped and said.
    void Start(const std::string& saveFolder);
    // Writes the table now, on this thread, when it differs from the file (never over a file
    // refused when read).
    void Flush();

  private:
    void Changed();
    void Run(std::stop_token stop);

    TaskTable& table_;
    const std::string path_;
    Logger& logger_;
    BackgroundThreads& threads_;
    std::mutex mutex_;  // dirty_
    std::condition_variable_any wake_;
    bool dirty_ = false;
    std::mutex writeMutex_;  // written_, failing_; one write at a time
    std::vector<KeptTask> written_;
    bool failing_ = false;  // the last write failed; said once in the log
    bool stale_ = false;    // the file holds rows the table dropped: written even if unchanged
    bool refused_ = false;  // the file was refused when read: it is never replaced
};

}  // namespace ferrodot
