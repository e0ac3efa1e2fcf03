#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/task.h"

namespace ferrodot {

// A row as the queue file keeps it: what it downloads (with the folder its files are in, once
// it has started) and where it stood: Queued for a row that waited or ran, or Failed, Stopped,
// Paused or Cancelled.
struct KeptTask {
    TaskRequest request;
    TaskState state;

    bool operator==(const KeptTask&) const = default;
};

// The queue file's text (UTF-8 JSON) for these rows, in their order.
std::string QueueFileText(const std::vector<KeptTask>& rows);
// The rows of a queue file; nullopt when the text is no queue file. Rows it cannot read (an
// unknown state, a missing CID) are left out.
[[nodiscard]] std::optional<std::vector<KeptTask>> ParseQueueFile(std::string_view text);

// Writes the file atomically and readable by its owner only (the addresses may carry the
// cookie); false when that fails, leaving the old file as it was.
[[nodiscard]] bool SaveQueueFile(const std::string& path, const std::vector<KeptTask>& rows);

// What reading a queue file found.
struct LoadedQueue {
    std::vector<KeptTask> rows;
    bool broken = false;   // the file exists but holds no queue; it was moved aside
    bool refused = false;  // not a regular file, or too large: not read, and not to be replaced
};
// The table holds 100 rows at most; a queue file far larger is something else.
inline constexpr std::size_t kMaxQueueFileBytes = 4u << 20;
// Reads the file; a missing file is an empty queue. A broken one is renamed to path + ".broken"
// so that the next save does not overwrite what may still be read by hand. One that is refused
// (a link, a FIFO, a device, a folder, or larger than kMaxQueueFileBytes) is left where it is.
LoadedQueue LoadQueueFile(const std::string& path);

}  // namespace ferrodot
