/*
 * Builds the state values of a task and derives from them the status text, the share done and
 * whether the task is still active. The factories go through Of, so fields that do not belong to a
 * phase keep their defaults. That matters because states are compared field by field, and
 * TaskTable ignores a state equal to the one it holds.
 */
#include "download/task_state.h"

#include <utility>

namespace ferrodot {

TaskState TaskState::Of(TaskPhase phase) {
    TaskState state;
    state.phase = phase;
    // The step in this failure stays at its default, Merge, which means nothing here: StatusText
    // reads the step only in the Failed phase.
    if (phase == TaskPhase::Stopped || phase == TaskPhase::Paused || phase == TaskPhase::Cancelled)
        state.failure = TaskFailure{.kind = FailureKind::Cancelled};
    return state;
}

TaskState TaskState::StreamProgress(int videoPercent, int audioPercent) {
    TaskState state = Of(TaskPhase::Downloading);
    state.videoPercent = videoPercent;
    state.audioPercent = audioPercent;
    return state;
}

TaskState TaskState::MirrorProgress(int percent) {
    TaskState state = Of(TaskPhase::Downloading);
    // The share goes into videoPercent and audioPercent stays 0, so readers must test mirror
    // before they combine the two.
    state.mirror = true;
    state.videoPercent = percent;
    return state;
}

TaskState TaskState::Finished(std::int64_t seconds) {
    TaskState state = Of(TaskPhase::Finished);
    state.elapsedSeconds = seconds;
    return state;
}

// A new number of seconds makes an unequal state in the same phase: the table then refreshes the
// row but writes no log line.
TaskState TaskState::Waiting(std::int64_t seconds) {
    TaskState state = Of(TaskPhase::Waiting);
    state.waitSeconds = seconds;
    return state;
}

TaskState TaskState::KeptUnderTemporaryName(std::string name) {
    TaskState state = Of(TaskPhase::KeptUnderTemporaryName);
    state.keptName = std::move(name);
    return state;
}

TaskState TaskState::Failed(FailedStep step, FailureKind kind, std::string detail, int httpStatus) {
    TaskState state = Of(TaskPhase::Failed);
    // The initializer follows the order of TaskFailure's fields, where httpStatus comes before
    // detail; the parameters have them the other way round.
    state.failure = TaskFailure{step, kind, httpStatus, std::move(detail)};
    return state;
}

std::string RateLimitText(std::int64_t seconds) {
    return "视频网站限制了访问频率，" + std::to_string(seconds) + " 秒后继续";
}

std::string FailedStepText(FailedStep step) {
    switch (step) {
        case FailedStep::CreateFolder:
            return "创建目录失败";
        case FailedStep::StreamAddress:
            return "获取下载地址失败";
        case FailedStep::FetchSubtitle:
            return "获取字幕失败";
        case FailedStep::WriteSubtitle:
            return "写出字幕文件失败";
        case FailedStep::OutputExists:
            return "存在同名视频文件";
        case FailedStep::StartDownloader:
            return "进程创建失败";
        case FailedStep::VideoStream:
            return "视频流下载失败";
        case FailedStep::AudioStream:
            return "音频流下载失败";
        case FailedStep::StartMerge:
            return "合并进程创建失败";
        case FailedStep::Merge:
            return "合并视频失败";
    }
    // Reached only by a value outside the enumeration; it gets the text of Merge, which is also
    // the default step of TaskFailure.
    return "合并视频失败";
}

std::string StatusText(const TaskState& state) {
    switch (state.phase) {
        case TaskPhase::Queued:
            return "排队中";
        case TaskPhase::Cancelled:
            return "已取消排队";
        case TaskPhase::Skipped:
            return "任务队列异常";
        case TaskPhase::Starting:
            return "下载中";
        case TaskPhase::FetchingSubtitle:
            return "获取字幕中";
        case TaskPhase::Downloading:
            // A mirror at 40 gives "下载中(40%) [镜像]"; two streams at 40 and 50 give
            // "下载中(V:40%)(A:50%)".
            if (state.mirror) return "下载中(" + std::to_string(state.videoPercent) + "%) [镜像]";
            return "下载中(V:" + std::to_string(state.videoPercent) +
                   "%)(A:" + std::to_string(state.audioPercent) + "%)";
        case TaskPhase::Waiting:
            return RateLimitText(state.waitSeconds);
        case TaskPhase::Merging:
            return "合并中";
        case TaskPhase::Cleaning:
            return "正在清理缓存";
        case TaskPhase::Finished:
            return "已完成（耗时 " + std::to_string(state.elapsedSeconds) + "s）";
        case TaskPhase::KeptUnderTemporaryName:
            // The joined file is whole but could not take its final name.
            return "已合并，重命名失败（文件保留为 " + state.keptName + "）";
        case TaskPhase::Failed:
            // Of(TaskPhase::Failed) sets no failure, so such a state falls back to the merge text
            // instead of reading an empty optional.
            return FailedStepText(state.failure ? state.failure->step : FailedStep::Merge);
        case TaskPhase::Stopped:
            return "已终止";
        case TaskPhase::Paused:
            return "已暂停";
    }
    return {};
}

std::optional<int> DownloadPercent(const TaskState& state) {
    if (state.phase != TaskPhase::Downloading) return std::nullopt;
    if (state.mirror) return state.videoPercent;
    // Both streams weigh the same whatever their size, and the division drops the half: 40 and 51
    // give 45, 99 and 100 give 99. With shares up to 100, the result is 100 only when both are.
    return (state.videoPercent + state.audioPercent) / 2;
}

bool IsActive(const TaskState& state) {
    // The phases are listed without a default, so a compiler can warn when a new one is not sorted
    // in. Paused counts as ended, because such a row has to be queued again to go on.
    switch (state.phase) {
        case TaskPhase::Queued:
        case TaskPhase::Starting:
        case TaskPhase::FetchingSubtitle:
        case TaskPhase::Downloading:
        case TaskPhase::Waiting:
        case TaskPhase::Merging:
        case TaskPhase::Cleaning:
            return true;
        case TaskPhase::Cancelled:
        case TaskPhase::Skipped:
        case TaskPhase::Finished:
        case TaskPhase::KeptUnderTemporaryName:
        case TaskPhase::Failed:
        case TaskPhase::Stopped:
        case TaskPhase::Paused:
            return false;
    }
    return false;
}

}  // namespace ferrodot
