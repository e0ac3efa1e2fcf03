#include "autotask/auto_task_list.h"

#include <algorithm>

#include "net/list_file.h"
#include "net/record_lines.h"
#include "os/atomic_file.h"

namespace ferrodot {
namespace {

// The records of the list, read as best they can be: a zero byte that got into a field by
// mistake does not cut off the fields after it.
ListFileContents ReadTaskRecords(const std::string& path) {
    return ReadListFile(path, ZeroByte::Dropped);
}

struct StoredTask {
    long long lineNumber = 0;
    AutoTask task;
};

// The tasks of the file in file order; records of kinds this build does not know are left out
// (and left alone in the file). `refused` tells whether the file was refused.
std::vector<StoredTask> LoadTasks(const std::string& path, bool* refused = nullptr) {
    const ListFileContents contents = ReadTaskRecords(path);
    if (refused != nullptr) *refused = contents.state == OwnFileState::Refused;
    std::vector<StoredTask> tasks;
    for (const ListFileEntry& entry : contents.entries) {
        if (auto task = AutoTaskFromEntry(entry)) tasks.push_back({entry.lineNumber, *task});
    }
    return tasks;
}

// The line of the file that holds the task with `seasonId`, preferring `line`; 0 when none does.
long long LineOfSeason(const std::string& path, const std::string& seasonId, long long line) {
    long long first = 0;
    for (const StoredTask& stored : LoadTasks(path)) {
        if (stored.task.seasonId != seasonId) continue;
        if (stored.lineNumber == line) return line;
        if (first == 0) first = stored.lineNumber;
    }
    return first;
}

// A task as it reads back from its record: the row shows what a reload would show.
AutoTask AsStored(const AutoTask& task) {
    if (!task.IsList()) return AutoTaskFromRecord(AutoTaskRecord(task));
    AutoTask stored = task;
    stored.title = RecordFieldText(task.title);
    stored.seasonId = RecordFieldText(task.seasonId);
    stored.listUrl = RecordFieldText(task.listUrl);
    return stored;
}

}  // namespace

std::string EndpointCellText(int apiIndex, const EndpointBoxState& box) {
    const auto count = static_cast<long long>(box.entries.size());
    if (apiIndex >= 0 && apiIndex < count) return box.entries[apiIndex];
    if (box.currentIndex >= 0 && box.currentIndex < count) return box.entries[box.currentIndex];
    return box.shownText;
}

AutoTaskList::AutoTaskList(std::string filePath, Logger& logger)
    : filePath_(std::move(filePath)), logger_(logger) {}

void AutoTaskList::SetView(AutoTaskListView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
}

void AutoTaskList::LoadAutoTaskList(const EndpointBoxState& box) {
    logger_.WriteLog("正在读取任务列表...", LogLevel::Info);
    std::lock_guard lock(mutex_);
    LoadLocked(box);
}

void AutoTaskList::LoadLocked(const EndpointBoxState& box) {
    entries_.clear();
    bool refused = false;
    const std::vector<StoredTask> tasks = LoadTasks(filePath_, &refused);
    if (refused && !refusalReported_) {
        refusalReported_ = true;
        logger_.WriteLog("任务列表文件 " + filePath_ + " 不是普通文件或过大，未读取也不会改写",
                         LogLevel::Warn);
    }
    for (const StoredTask& stored : tasks) {
        const AutoTask& task = stored.task;
        Entry entry;
        entry.row = {static_cast<int>(entries_.size() + 1), task.title, task.seasonId,
                     EndpointCellText(task.apiIndex, box), task.listUrl};
        entry.lineNumber = stored.lineNumber;
        entries_.push_back(std::move(entry));
    }
    if (view_ != nullptr) view_->ShowAutoTaskRows(RowsLocked());
}

AutoTaskList::WriteResult AutoTaskList::WriteAutoTaskRecord(const std::string& title,
                                                            const std::string& seasonId,
                                                            int apiIndex) {
    std::lock_guard lock(mutex_);
    return WriteRecordLocked(AsStored({title, seasonId, apiIndex}), nullptr);
}

AutoTaskList::WriteResult AutoTaskList::WriteRecordLocked(const AutoTask& task,
                                                          long long* lineNumber) {
    // Seasons stay in front of every list, so that a reader that skips the lists still finds
    // each season on the line its row number names.
    long long firstList = 0;
    for (const StoredTask& stored : LoadTasks(filePath_)) {
        if (stored.task.seasonId == task.seasonId) return WriteResult::Duplicate;
        if (stored.task.IsList() && firstList == 0) firstList = stored.lineNumber;
    }
    const std::optional<long long> line = !task.IsList() && firstList > 0
                                              ? InsertLine(filePath_, firstList, AutoTaskLine(task))
                                              : AppendLine(filePath_, AutoTaskLine(task));
    if (!line) return WriteResult::WriteFailed;
    if (lineNumber != nullptr) *lineNumber = *line;
    return WriteResult::Written;
}

AutoTaskList::WriteResult AutoTaskList::AddTaskAndRow(const AutoTask& task,
                                                      const std::string& endpointText) {
    const AutoTask stored = AsStored(task);
    std::lock_guard lock(mutex_);
    Entry entry;
    const WriteResult result = WriteRecordLocked(stored, &entry.lineNumber);
    if (result != WriteResult::Written) return result;
    entry.row = {0, stored.title, stored.seasonId, endpointText, stored.listUrl};
    // A season written in front of the lists takes its place among the rows; the rows after it
    // move one line down and are numbered anew.
    auto at = entries_.begin();
    while (at != entries_.end() && at->lineNumber < entry.lineNumber) ++at;
    const bool last = at == entries_.end();
    for (auto later = at; later != entries_.end(); ++later) ++later->lineNumber;
    entries_.insert(at, entry);
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].row.id = static_cast<int>(i + 1);
    if (view_ != nullptr) {
        if (last) {
            view_->AppendAutoTaskRow(entries_.back().row);
        } else {
            view_->ShowAutoTaskRows(RowsLocked());
        }
    }
    return result;
}

bool AutoTaskList::RemoveAutoTaskRecord(long long position) {
    std::lock_guard lock(mutex_);
    // An unreadable file is left alone rather than replaced by an empty one.
    const std::optional<std::string> text = TryReadOwnFile(filePath_, kMaxListFileBytes);
    return text && WriteFileAtomically(filePath_, DeleteLine(*text, position));
}

bool AutoTaskList::RemoveTaskLocked(const AutoTaskPosition& task) {
    const long long line = LineOfSeason(filePath_, task.seasonId, task.position);
    if (line == 0) return true;  // gone already
    return DeleteRecord(filePath_, line);
}

void AutoTaskList::RemoveTasksAndReload(std::vector<AutoTaskPosition> tasks,
                                        const EndpointBoxState& box) {
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const auto& a, const auto& b) { return a.position > b.position; });
    logger_.WriteLog("正在读取任务列表...", LogLevel::Info);
    std::lock_guard lock(mutex_);
    for (const AutoTaskPosition& task : tasks) RemoveTaskLocked(task);
    LoadLocked(box);
}

AutoTaskList::ChangeResult AutoTaskList::ChangeRowEndpoint(int rowIndex, int apiIndex,
                                                           const std::string& endpointText) {
    std::lock_guard lock(mutex_);
    if (rowIndex < 0 || rowIndex >= static_cast<int>(entries_.size())) return ChangeResult::NoRow;
    Entry& entry = entries_[rowIndex];
    // A file changed behind our back may no longer hold this task on that line; rewriting it
    // then would destroy another task or cut the file.
    if (entry.lineNumber < 1 ||
        LineOfSeason(filePath_, entry.row.seasonId, entry.lineNumber) != entry.lineNumber ||
        !ReplaceEncodedLine(
            filePath_, entry.lineNumber,
            AutoTaskLine({entry.row.title, entry.row.seasonId, apiIndex, entry.row.listUrl}))) {
        return ChangeResult::WriteFailed;
    }
    entry.row.endpoint = endpointText;
    if (view_ != nullptr) view_->SetAutoTaskEndpointCell(rowIndex, endpointText);
    return ChangeResult::Changed;
}

std::vector<AutoTaskRow> AutoTaskList::Rows() const {
    std::lock_guard lock(mutex_);
    return RowsLocked();
}

std::vector<AutoTaskRow> AutoTaskList::RowsLocked() const {
    std::vector<AutoTaskRow> rows;
    rows.reserve(entries_.size());
    for (const Entry& entry : entries_) rows.push_back(entry.row);
    return rows;
}

std::optional<AutoTaskRow> AutoTaskList::RowAt(int rowIndex) const {
    std::lock_guard lock(mutex_);
    if (rowIndex < 0 || rowIndex >= static_cast<int>(entries_.size())) return std::nullopt;
    return entries_[rowIndex].row;
}

std::size_t AutoTaskList::RowCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace ferrodot
