/*
 * Turns a task's state into the words shown in the list cell, its tool tip and the log. The three
 * builders start from the texts of StatusText, add the reason from FailureReasonText, and the last
 * two also add what ExtraDetail leaves. The functions share no state, and an empty reason or
 * detail adds no punctuation.
 */
#include "download/task_report.h"

namespace ferrodot {

namespace {

// The detail, unless the reason already says it.
std::string ExtraDetail(const TaskFailure& failure) {
    // These three kinds carry the detail inside their reason: ProgramMissing with the detail
    // "wget" already reads "找不到 wget", and a detail line would say it twice.
    switch (failure.kind) {
        case FailureKind::ServiceMessage:
        case FailureKind::ProgramMissing:
        case FailureKind::JoinFailed:
            return {};
        default:
            return failure.detail;
    }
}

}  // namespace

std::string FailureReasonText(const TaskFailure& failure) {
    switch (failure.kind) {
        case FailureKind::Unknown:
            return {};
        case FailureKind::DiskFull:
            return "磁盘空间不足";
        case FailureKind::NoPermission:
            return "没有写入权限";
        case FailureKind::FolderMissing:
            return "保存位置不存在";
        case FailureKind::HttpStatus:
            // A status of 0 is the field's default and means that no number is known.
            return failure.httpStatus > 0 ? "服务器返回 HTTP " + std::to_string(failure.httpStatus)
                                          : std::string("服务器返回错误");
        case FailureKind::TimedOut:
            return "连接超时";
        case FailureKind::Network:
            return "网络连接失败";
        case FailureKind::ServiceMessage:
            return failure.detail.empty() ? std::string("解析服务拒绝了请求")
                                          : "解析服务：" + failure.detail;
        case FailureKind::ProgramMissing:
            return "找不到 " + failure.detail;
        case FailureKind::JoinFailed:
            return "ffmpeg：" + failure.detail;
        case FailureKind::Cancelled:
            return "已由用户取消";
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a text; a value
    // outside the enumeration ends here.
    return {};
}

std::string ListStatusText(const TaskState& state) {
    std::string text = StatusText(state);
    // Stopped, paused and cancelled states carry a failure too, so the phase is tested as well;
    // their cells keep the plain status text.
    if (state.phase != TaskPhase::Failed || !state.failure) return text;
    const std::string reason = FailureReasonText(*state.failure);
    if (!reason.empty()) text += "（" + reason + "）";
    return text;
}

std::string StatusToolTip(const TaskState& state) {
    std::string text = StatusText(state);
    // The phase is not tested here, so a stopped row's tip reads "已终止" and then "原因：已由用户取消".
    if (!state.failure) return text;
    const std::string reason = FailureReasonText(*state.failure);
    if (!reason.empty()) text += "\n原因：" + reason;
    const std::string detail = ExtraDetail(*state.failure);
    if (!detail.empty()) text += "\n详情：" + detail;
    return text;
}

std::optional<TaskLogLine> TaskLogLineFor(const std::string& episodeTitle, const TaskState& state) {
    const std::string name = "“" + episodeTitle + "” ";
    switch (state.phase) {
        case TaskPhase::Starting:
            return TaskLogLine{name + "开始下载", LogLevel::Info};
        case TaskPhase::Finished:
        case TaskPhase::Stopped:
        case TaskPhase::Paused:
        case TaskPhase::Cancelled:
            return TaskLogLine{name + StatusText(state), LogLevel::Info};
        case TaskPhase::KeptUnderTemporaryName:
            return TaskLogLine{name + StatusText(state), LogLevel::Warn};
        // A video stream that failed on a full disk with the detail "x" gives the title, then
        // "视频流下载失败：磁盘空间不足（x）".
        case TaskPhase::Failed: {
            std::string message = name + StatusText(state);
            if (state.failure) {
                const std::string reason = FailureReasonText(*state.failure);
                if (!reason.empty()) message += "：" + reason;
                const std::string detail = ExtraDetail(*state.failure);
                if (!detail.empty()) message += "（" + detail + "）";
            }
            return TaskLogLine{message, LogLevel::Error};
        }
        // Progress and waiting phases leave no line. TaskTable asks only when the phase changes,
        // so a phase that is set again is not logged twice.
        default:
            return std::nullopt;
    }
}

}  // namespace ferrodot
