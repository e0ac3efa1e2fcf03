#pragma once

#include <optional>
#include <string>

#include "app/logger.h"
#include "download/task_state.h"

namespace ferrodot {

// Why a task failed, in a few words a user can act on: "磁盘空间不足", "服务器返回 HTTP 404",
// "ffmpeg：<its last line>"; "" when nothing more than the failed step is known.
std::string FailureReasonText(const TaskFailure& failure);

// The "状态" cell: the status text, and after a failure's text its reason in full-width
// brackets, so the cell still begins with the status text: "视频流下载失败（磁盘空间不足）".
std::string ListStatusText(const TaskState& state);

// The status cell's tool tip: the status text, then the reason and what the program, system or
// service said, each on a line of its own.
std::string StatusToolTip(const TaskState& state);

// The log line for a row that has just entered `state`, with its level: when it starts, ends,
// fails, is stopped or cancelled; nullopt for every other state.
struct TaskLogLine {
    std::string message;
    LogLevel level = LogLevel::Info;
};
std::optional<TaskLogLine> TaskLogLineFor(const std::string& episodeTitle, const TaskState& state);

}  // namespace ferrodot
