#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ferrodot {

// Where a task is in its life. Each phase has one text in the "状态" column of 任务列表框.
enum class TaskPhase {
    Queued,                  // waits for the queue clock
    Cancelled,               // stopped before its turn
    Skipped,                 // the clock passed it after it was cancelled
    Starting,                // its worker began
    FetchingSubtitle,        // the subtitle is fetched
    Downloading,             // the downloaders run; the state carries their shares done
    Waiting,                 // the site limits the access rate; the state carries the seconds
    Merging,                 // ffmpeg joins the streams
    Cleaning,                // intermediate files go
    Finished,                // done; the state carries the seconds it took
    KeptUnderTemporaryName,  // joined, but the final name was taken; the state names the file
    Failed,                  // the state's failure says at which step and why
    Stopped,                 // stopped by the user while it ran
    Paused,                  // paused by the user; resumes from its files when queued again
};

// The step a task failed at. Each step has a fixed text of its own.
enum class FailedStep {
    CreateFolder,
    StreamAddress,
    FetchSubtitle,
    WriteSubtitle,
    OutputExists,
    StartDownloader,
    VideoStream,
    AudioStream,
    StartMerge,
    Merge,
};

// Why a task ended without its file, in terms the user can act on.
enum class FailureKind {
    Unknown,         // nothing more is known than the step
    DiskFull,        // no space left on the device
    NoPermission,    // the folder or file may not be written
    FolderMissing,   // the save folder is gone and cannot be made
    HttpStatus,      // the server answered with an error status
    TimedOut,        // the server stopped answering
    Network,         // no connection at all (name, route, refused)
    ServiceMessage,  // the parsing service refused with a message
    ProgramMissing,  // wget, aria2c or ffmpeg cannot be started
    JoinFailed,      // ffmpeg failed; the detail is its last line
    Cancelled,       // the user stopped or cancelled it
};

struct TaskFailure {
    FailedStep step = FailedStep::Merge;
    FailureKind kind = FailureKind::Unknown;
    int httpStatus = 0;    // with HttpStatus
    std::string detail{};  // what the program, system or service said, as it said it

    bool operator==(const TaskFailure&) const = default;
};

// Everything the list and the log show of a task, as one value. Which fields count depends on
// the phase; the others keep their defaults.
struct TaskState {
    TaskPhase phase = TaskPhase::Queued;
    bool mirror = false;   // Downloading: one file instead of two streams
    int videoPercent = 0;  // Downloading: the video stream's (or the mirror file's) share done
    int audioPercent = 0;  // Downloading: the audio stream's share done
    std::optional<double> bytesPerSecond;  // Downloading: the recent speed, once known
    std::optional<double> secondsLeft;     // Downloading: at that speed, once known
    std::int64_t elapsedSeconds = 0;       // Finished
    std::int64_t waitSeconds = 0;          // Waiting
    std::string keptName;                  // KeptUnderTemporaryName: the file's name
    std::optional<TaskFailure> failure;    // Failed; Stopped and Cancelled say Cancelled

    bool operator==(const TaskState&) const = default;

    static TaskState Of(TaskPhase phase);
    static TaskState StreamProgress(int videoPercent, int audioPercent);
    static TaskState MirrorProgress(int percent);
    static TaskState Finished(std::int64_t seconds);
    static TaskState Waiting(std::int64_t seconds);
    static TaskState KeptUnderTemporaryName(std::string name);
    static TaskState Failed(FailedStep step, FailureKind kind = FailureKind::Unknown,
                            std::string detail = {}, int httpStatus = 0);
};

// The state's text in the "状态" column: "排队中", "下载中(V:40%)(A:50%)", "已完成（耗时 12s）",
// "视频流下载失败", ... Users and scripts read these texts; they stay exactly as they are.
std::string StatusText(const TaskState& state);
// "视频网站限制了访问频率，N 秒后继续": the Waiting text, also the log's.
std::string RateLimitText(std::int64_t seconds);
// The text of a failed step alone ("视频流下载失败").
std::string FailedStepText(FailedStep step);

// The share of the download done: the mean of both streams, or the mirror file's; nullopt
// outside the download itself.
std::optional<int> DownloadPercent(const TaskState& state);
// Whether the task still waits or works.
bool IsActive(const TaskState& state);
// Whether the task has ended (finished, failed, stopped, paused, cancelled or passed over).
inline bool HasEnded(const TaskState& state) {
    return !IsActive(state);
}

}  // namespace ferrodot
