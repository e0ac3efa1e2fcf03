#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "download/task_state.h"
#include "net/http_client.h"

namespace ferrodot {

// The kind of a system error met while making folders or writing files.
FailureKind FailureKindOf(std::error_code error);

// The last line of a process's output that is no progress redraw, with the query of every
// address in it cut off (addresses may carry a cookie); "" when there is none.
std::string LastMessageLine(std::string_view output);

// Why a stream download failed, from what wget or aria2c wrote and its exit code (nullopt when
// it was never seen to end).
TaskFailure DownloaderFailure(FailedStep step, std::string_view output, std::optional<int> exitCode,
                              bool aria2c);

// Why ffmpeg's join failed, from what it wrote and its exit code.
TaskFailure MergeFailure(std::string_view output, int exitCode);

// Why a request gave nothing usable: no answer, an error status, or a service that refused with
// `serviceMessage`.
TaskFailure RequestFailure(FailedStep step, HttpError error, long httpStatus,
                           const std::string& serviceMessage);

// A folder that could not be made: `error` from the attempt; `saveFolderMissing` when the save
// folder itself did not exist before it.
TaskFailure FolderFailure(const std::string& folder, std::error_code error, bool saveFolderMissing);

}  // namespace ferrodot
