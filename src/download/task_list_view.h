#pragma once

#include <cstdint>
#include <string>

namespace ferrodot {

// The rows of 任务列表框 as the task table sees them. The table calls these while it holds its
// lock, from any thread, so an implementation only posts the change and never blocks.
class TaskListView {
  public:
    virtual ~TaskListView() = default;
    // Appends the list row for table row `row` (from 1): ID, 标题, 状态.
    virtual void AppendTaskRow(int row, const std::string& episodeTitle,
                               const std::string& status) = 0;
    virtual void SetTaskStatus(int row, const std::string& status) = 0;
    // The bytes a downloading row has on disk; a view that shows no speed ignores it.
    virtual void SetTaskBytes(int /*row*/, std::uint64_t /*bytes*/) {}
};

}  // namespace ferrodot
