#pragma once

#include <string>

#include "download/task_state.h"

namespace ferrodot {

// The rows of 任务列表框 as the task table sees them. The table calls these while it holds its
// lock, from any thread, so an implementation only posts the change and never blocks.
class TaskListView {
  public:
    virtual ~TaskListView() = default;
    // Appends the list row for table row `row` (from 1): ID, 标题, 状态.
    virtual void AppendTaskRow(int row, const std::string& episodeTitle,
                               const TaskState& state) = 0;
    // The row's state changed: its status text, progress or speed.
    virtual void SetTaskState(int row, const TaskState& state) = 0;
    // The row was taken out of the table.
    virtual void RemoveTaskRow(int row) = 0;
    // Brings the row to the top of the list as far as the list scrolls: after a restore, the
    // first row that goes on, so that the rows that run are in view.
    virtual void ShowRowAtTop(int row) { (void)row; }
};

}  // namespace ferrodot
