/*
 * Gives the task list its context menu, keys and double-click and carries them out. Apart from
 * ClearFinished, an action starts from SelectedRows, which takes fresh copies of the selected
 * tasks, so it works on the state at the click and not at the opening of the menu. Update applies
 * the same tests to enable the actions and to name the pause action. Retry and resuming both end
 * in Requeue. Remove takes rows out of the table at once, but leaves deleting files and archive
 * records to a background job.
 */
#include "ui/task_list_actions.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>
#include <string>

#include "app/background_threads.h"
#include "app/dialogs.h"
#include "app/logger.h"
#include "app/main_options.h"
#include "download/download_archive.h"
#include "download/task_table.h"
#include "os/file_ops.h"
#include "os/paths.h"
#include "ui/task_list_adapter.h"

namespace ferrodot {

namespace {

// The phase alone is not enough: without an output file there is nothing to open or to warn about.
bool IsFinished(const Task& task) {
    const TaskPhase phase = task.state.phase;
    return (phase == TaskPhase::Finished || phase == TaskPhase::KeptUnderTemporaryName) &&
           !task.outputFile.empty();
}

// Failed is left out on purpose of the split: those rows are queued again by Retry, not by the
// pause action.
bool IsResumable(const Task& task) {
    const TaskPhase phase = task.state.phase;
    return phase == TaskPhase::Stopped || phase == TaskPhase::Cancelled ||
           phase == TaskPhase::Skipped;
}

// The folder that holds the row's files; "" before the row has started.
std::string FolderOf(const Task& task) {
    // The file's own path comes first: "/v/a/b.mp4" gives "/v/a", whatever task.folder says.
    if (!task.outputFile.empty()) return task.outputFile.substr(0, task.outputFile.rfind('/'));
    return task.folder;
}

QAction* NewAction(QMenu* menu, const char* name, const char* text, const QKeySequence& keys) {
    auto* action = new QAction(QString::fromUtf8(text), menu);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(keys);
    // Keys act while the list has the focus, not anywhere in the window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    menu->addAction(action);
    return action;
}

}  // namespace

TaskListActions::TaskListActions(QTreeWidget& list, TaskTable& table, Dialogs& dialogs,
                                 Logger& logger, BackgroundThreads& threads,
                                 const MainOptions& options, DownloadArchive* archive,
                                 QObject* parent)
    : QObject(parent),
      list_(list),
      table_(table),
      dialogs_(dialogs),
      logger_(logger),
      threads_(threads),
      options_(options),
      archive_(archive),
      menu_(new QMenu(&list)) {
    menu_->setObjectName(QStringLiteral("任务列表右键菜单"));
    openFile_ = NewAction(menu_, "打开文件", "打开文件", QKeySequence(Qt::Key_Return));
    openFolder_ = NewAction(menu_, "打开所在文件夹", "打开所在文件夹",
                            QKeySequence(Qt::CTRL | Qt::Key_Return));
    menu_->addSeparator();
    retry_ = NewAction(menu_, "重试", "重试", QKeySequence(Qt::CTRL | Qt::Key_R));
    pauseResume_ = NewAction(menu_, "暂停继续", "暂停", QKeySequence(Qt::Key_Space));
    menu_->addSeparator();
    remove_ = NewAction(menu_, "移除", "移除", QKeySequence(Qt::Key_Delete));
    removeWithFiles_ = NewAction(menu_, "移除并删除文件", "移除并删除文件",
                                 QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    clearFinished_ = NewAction(menu_, "清除已完成", "清除已完成", QKeySequence());
    // A shortcut with this context works on the widgets that hold the action, so the list needs
    // the actions as well as the menu.
    list_.addActions(menu_->actions());

    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Update();
        // The point is given in coordinates of the viewport, not of the list with its header, so
        // it is mapped from there.
        menu_->popup(list_.viewport()->mapToGlobal(at));
    });
    connect(&list_, &QTreeWidget::itemSelectionChanged, this, &TaskListActions::Update);
    connect(&list_, &QTreeWidget::itemChanged, this, &TaskListActions::Update);
    // Enter is the open action's key; a double-click opens a finished row's file too.
    connect(&list_, &QTreeWidget::itemDoubleClicked, this, [this] { OpenFile(); });
    connect(openFile_, &QAction::triggered, this, &TaskListActions::OpenFile);
    connect(openFolder_, &QAction::triggered, this, &TaskListActions::OpenFolder);
    connect(retry_, &QAction::triggered, this, &TaskListActions::Retry);
    connect(pauseResume_, &QAction::triggered, this, &TaskListActions::PauseOrResume);
    connect(remove_, &QAction::triggered, this, [this] { Remove(false); });
    connect(removeWithFiles_, &QAction::triggered, this, [this] { Remove(true); });
    connect(clearFinished_, &QAction::triggered, this, &TaskListActions::ClearFinished);
    // Sets the first state; new actions are enabled, though nothing may be selected yet.
    Update();
}

TaskListActions::~TaskListActions() {
    // Jobs started by Remove use logger_ and archive_ through `this`, so they are told to stop
    // while the members still exist.
    threads_.Stop(this);
}

std::vector<TaskListActions::Selected> TaskListActions::SelectedRows() const {
    std::vector<Selected> rows;
    for (const QTreeWidgetItem* item : list_.selectedItems()) {
        const int row = TaskListAdapter::RowOf(item);
        // A row for which the table has no task is left out, so callers may count the result as
        // real tasks.
        if (std::optional<Task> task = table_.Row(row)) rows.push_back({row, std::move(*task)});
    }
    // selectedItems promises no order; sorted, the rows are requeued and removed by ascending
    // number.
    std::sort(rows.begin(), rows.end(),
              [](const Selected& a, const Selected& b) { return a.row < b.row; });
    return rows;
}

void TaskListActions::Update() {
    const std::vector<Selected> rows = SelectedRows();
    auto any = [&](auto test) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const Selected& s) { return test(s.task); });
    };
    const bool pausable = any([](const Task& t) { return IsActive(t.state); });
    const bool resumable = any(IsResumable);
    openFile_->setEnabled(rows.size() == 1 && IsFinished(rows.front().task));
    openFolder_->setEnabled(rows.size() == 1 && !FolderOf(rows.front().task).empty());
    retry_->setEnabled(any([](const Task& t) { return t.state.phase == TaskPhase::Failed; }));
    // Pausing wins in a mixed selection: with one active and one stopped row the text stays "暂停".
    // "继续" needs a resumable row and no active one, and an empty selection leaves a disabled "暂停".
    pauseResume_->setText(QString::fromUtf8(!pausable && resumable ? "继续" : "暂停"));
    pauseResume_->setEnabled(pausable || resumable);
    remove_->setEnabled(!rows.empty());
    removeWithFiles_->setEnabled(!rows.empty());
    // Looks at the whole table, so it can be enabled with no row selected.
    clearFinished_->setEnabled(!table_.FinishedRows().empty());
}

void TaskListActions::OpenFile() {
    const std::vector<Selected> rows = SelectedRows();
    // Tested again here because a double-click comes in without passing the action's enabled
    // state.
    if (rows.size() != 1 || !IsFinished(rows.front().task)) return;
    const std::string& file = rows.front().task.outputFile;
    // The task only remembers the path; the file may have been moved or deleted since.
    if (!FileSize(file)) {
        dialogs_.Message("文件已不存在：" + file, "打开文件", DialogIcon::Warning);
        return;
    }
    dialogs_.OpenLocalPath(file);
}

void TaskListActions::OpenFolder() {
    const std::vector<Selected> rows = SelectedRows();
    if (rows.size() != 1) return;
    const std::string folder = FolderOf(rows.front().task);
    if (!folder.empty()) dialogs_.OpenLocalPath(folder);
}

// A duplicate is logged and the loop goes on, as the next row may still be accepted. A full table
// ends it, so the user sees the message once and not for each remaining row.
void TaskListActions::Requeue(const std::vector<Selected>& rows) {
    for (const Selected& s : rows) {
        switch (table_.Requeue(s.row)) {
            case AddResult::Added:
                break;
            case AddResult::Duplicate:
                logger_.WriteLog("加入队列失败，可能队列中已有相同任务(CID:" + s.task.cid + ")",
                                 LogLevel::Warn);
                break;
            case AddResult::Full:
                dialogs_.Message("总任务数量已到达上限，请重启本程序", "提示",
                                 DialogIcon::Information);
                return;
        }
    }
}

void TaskListActions::Retry() {
    std::vector<Selected> rows = SelectedRows();
    std::erase_if(rows, [](const Selected& s) { return s.task.state.phase != TaskPhase::Failed; });
    Requeue(rows);
}

void TaskListActions::PauseOrResume() {
    std::vector<Selected> rows = SelectedRows();
    const bool pausing = std::any_of(rows.begin(), rows.end(),
                                     [](const Selected& s) { return IsActive(s.task.state); });
    // Must match the label chosen in Update: as soon as one selected row is active, this press
    // only stops, and resumable rows in the selection stay as they are.
    if (pausing) {
        for (const Selected& s : rows) {
            if (IsActive(s.task.state)) table_.StopTask(s.row);
        }
        return;
    }
    std::erase_if(rows, [](const Selected& s) { return !IsResumable(s.task); });
    Requeue(rows);
}

void TaskListActions::Remove(bool withFiles) {
    const std::vector<Selected> rows = SelectedRows();
    if (rows.empty()) return;
    if (withFiles) {
        const bool finished = std::any_of(rows.begin(), rows.end(),
                                          [](const Selected& s) { return IsFinished(s.task); });
        const std::string question = "确定要移除选中的 " + std::to_string(rows.size()) +
                                     " 个任务并删除它们的文件吗？" +
                                     (finished ? "\n已完成的视频文件也会被删除。" : "");
        // Nothing has been touched yet, so every answer but Yes leaves the table and the files as
        // they were.
        if (dialogs_.Message(question, "移除任务", DialogIcon::Question, DialogButtons::YesNo) !=
            DialogAnswer::Yes) {
            return;
        }
    }
    std::vector<std::string> files;
    std::vector<std::string> forgotten;  // cids whose files the user threw away
    for (const Selected& s : rows) {
        // Yields the row's files, or nullopt, in which case nothing is deleted or forgotten for
        // it. The cid used below comes from the copy in `s`, which does not depend on the row
        // still being there.
        std::optional<std::vector<std::string>> left = table_.RemoveTask(s.row);
        if (!withFiles || !left) continue;
        files.insert(files.end(), left->begin(), left->end());
        // With its record kept, a video whose file was thrown away would still count as
        // downloaded.
        if (archive_ != nullptr && !s.task.cid.empty()) forgotten.push_back(s.task.cid);
    }
    // A removal without files ends here, since both lists stay empty then.
    if (files.empty() && forgotten.empty()) return;
    // A running row was stopped and its processes killed in RemoveTask; its files and its
    // record go off the UI thread.
    threads_.Start(this, [this, files = std::move(files), forgotten = std::move(forgotten),
                          saveFolder = options_.Get().saveFolder](std::stop_token) {
        // The job owns both lists and a copy of the save folder taken when it was started, so a
        // later change of the option does not affect it.
        for (const std::string& file : files) {
            // A file saved under an earlier save folder fails this test too: it stays on disk and
            // the log names it.
            if (IsEntryInsideFolder(file, saveFolder)) {
                RemoveFile(file);
            } else {
                logger_.WriteLog("文件不在保存目录中，未删除：" + file, LogLevel::Warn);
            }
        }
        // `forgotten` is filled only when there is an archive, so archive_ is not null in this
        // loop.
        for (const std::string& cid : forgotten) {
            if (!archive_->Forget(cid)) {
                logger_.WriteLog("下载记录无法更新，CID:" + cid + " 仍记为已下载", LogLevel::Warn);
            }
        }
    });
}

void TaskListActions::ClearFinished() {
    // The returned file lists are ignored: unlike Remove(true), this asks nothing and starts no
    // job to delete files or records.
    for (const int row : table_.FinishedRows()) table_.RemoveTask(row);
}

}  // namespace ferrodot
