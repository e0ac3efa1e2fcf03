#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/logger.h"
#include "autotask/auto_task.h"
#include "autotask/auto_task_list_view.h"

namespace ferrodot {

// A task to remove: its position (line number from 1) and, to make sure the right line goes
// even when the list changed meanwhile, its season id.
struct AutoTaskPosition {
    long long position = 0;
    std::string seasonId;
};

// ferrodotList.txt and its picture, the rows of 自动任务列表. Every read-change-write of the file
// together with the rows is one step under one lock; every write replaces the file atomically.
class AutoTaskList {
  public:
    enum class WriteResult { Written, Duplicate, WriteFailed };
    enum class ChangeResult { Changed, NoRow, WriteFailed };

    AutoTaskList(std::string filePath, Logger& logger);
    AutoTaskList(const AutoTaskList&) = delete;
    AutoTaskList& operator=(const AutoTaskList&) = delete;

    void SetView(AutoTaskListView* view);
    const std::string& FilePath() const { return filePath_; }

    // Reads the file into the rows; the "接口" cell is resolved against the API box.
    void LoadAutoTaskList(const EndpointBoxState& box);

    // Appends the task's line unless its season id is listed already. File only.
    [[nodiscard]] WriteResult WriteAutoTaskRecord(const std::string& title,
                                                  const std::string& seasonId, int apiIndex);
    // Writes the record and, when that worked, appends its row showing `endpointText`.
    WriteResult AddTaskAndRow(const AutoTask& task, const std::string& endpointText);

    // Deletes line `position` of the file (none when out of range). The rows stay as they are.
    [[nodiscard]] bool RemoveAutoTaskRecord(long long position);
    // Deletes the given tasks, highest position first, then reloads the rows: one step. A task
    // whose line moved since it was noted is found by its season id; a task that is gone
    // already is left alone.
    void RemoveTasksAndReload(std::vector<AutoTaskPosition> tasks, const EndpointBoxState& box);

    // Rewrites row `rowIndex`'s own line with its title, season id and `apiIndex`, then shows
    // `endpointText` in its "接口" cell. The file stays untouched when the line is no longer
    // the row's task.
    ChangeResult ChangeRowEndpoint(int rowIndex, int apiIndex, const std::string& endpointText);

    std::vector<AutoTaskRow> Rows() const;
    std::optional<AutoTaskRow> RowAt(int rowIndex) const;
    std::size_t RowCount() const;

  private:
    struct Entry {
        AutoTaskRow row;
        long long lineNumber = 0;
    };

    void LoadLocked(const EndpointBoxState& box);
    std::vector<AutoTaskRow> RowsLocked() const;
    WriteResult WriteRecordLocked(const AutoTask& task, long long* lineNumber);
    bool RemoveTaskLocked(const AutoTaskPosition& task);

    const std::string filePath_;
    Logger& logger_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    AutoTaskListView* view_ = nullptr;
    bool refusalReported_ = false;  // a refused file is said once
};

// The "接口" cell of a task: entry `apiIndex` of the box, or its selected entry when the
// index is out of range (the record keeps its own index).
std::string EndpointCellText(int apiIndex, const EndpointBoxState& box);

}  // namespace ferrodot
