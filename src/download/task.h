#pragma once

#include <chrono>
#include <string>

#include "download/task_state.h"

namespace ferrodot {

// The table never holds more rows than this in one run of the program.
inline constexpr int kTaskCapacity = 100;

// What a row's `worker` says: never started, cancelled before its turn, or handed to a worker.
enum class WorkerState { NotStarted, Cancelled, Started };

// Who queued a task: the user, or an auto-task run. It picks the settings section of the task's
// folder rule.
enum class TaskOrigin { Manual, AutoTask };

// What a new row downloads, as the queuing code hands it to the table.
// The `{}`s let a designated initializer leave fields out.
struct TaskRequest {
    std::string videoUrl{};  // the mirror file's address for a mirror task
    std::string audioUrl{};  // empty for a mirror task
    std::string episodeTitle{};
    std::string title{};
    std::string cid{};          // key of the duplicate check
    std::string subtitleUrl{};  // complete subtitle conversion address, or empty
    TaskOrigin origin = TaskOrigin::Manual;
    bool mirror = false;  // one whole file instead of a video and an audio stream
};

// One row of the task table, as a copy taken under the table's lock: the request and its state.
struct Task : TaskRequest {
    bool active = false;  // while its worker works on it
    WorkerState worker = WorkerState::NotStarted;
    int videoPid = 0;
    int audioPid = 0;
    int mergePid = 0;
    std::chrono::system_clock::time_point startedAt{};
    TaskState state;
};

}  // namespace ferrodot
