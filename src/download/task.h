#pragma once

#include <chrono>
#include <string>

#include "download/task_extras.h"
#include "download/task_state.h"
#include "service_client/stream_wishes.h"

namespace ferrodot {

// The table never holds more rows than this in one run of the program.
inline constexpr int kTaskCapacity = 100;

// What a row's `worker` says: never started, cancelled before its turn, or handed to a worker.
enum class WorkerState { NotStarted, Cancelled, Started };

// Who queued a task: the user, or an auto-task run. It picks the settings section of the task's
// folder rule.
enum class TaskOrigin { Manual, AutoTask };

// How a task's addresses were asked for, so that addresses that ran out while the task waited
// (they last about two hours) can be asked for again.
struct AddressSource {
    std::string endpoint{};  // the service asked; "" when the addresses are the service's own
                             // (they ask the site anew each time they are fetched)
    std::string link{};
    int part = 0;  // from 1
    int quality = 0;
    bool mirrorWish = false;
    StreamWishes wishes{};

    bool operator==(const AddressSource&) const = default;
};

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
    AddressSource source{};
    TaskExtras extras{};
    // The folder of its files once it has started; a task queued again keeps it, so that it
    // resumes its partial files. Empty: made from the save folder when the task starts.
    std::string folder{};
    // What the download record keeps once the file is complete (see DownloadArchive).
    std::string avid{};     // the video the part belongs to
    int parts = 0;          // that video's number of parts, 0 when not known
    std::string listKey{};  // the subscribed list whose run queued it
    // Queued again by the user: its start asks the service anew for every address it has.
    bool askAddressesAgain = false;

    bool operator==(const TaskRequest&) const = default;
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
    std::string outputFile;  // the finished file, once there is one
};

}  // namespace ferrodot
