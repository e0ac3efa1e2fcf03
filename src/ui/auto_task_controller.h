#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>

#include "app/services.h"
#include "autotask/auto_task_commands.h"
#include "autotask/auto_task_list.h"
#include "autotask/auto_task_run.h"

class QComboBox;
class QTreeWidget;

namespace ferrodot {

class DownloadArchive;
class MainWindow;
class ParseService;
class RunSlot;
class TaskTable;

// What the auto-task panel works with; all of it outlives the controller.
struct AutoTaskParts {
    MainWindow& window;
    std::string listPath;  // ferrodotList.txt in the program folder
    Services services;
    const ParseService& service;
    TaskTable& tasks;
    RunSlot& autoTaskRun;                // the run of 执行自动任务 and -a
    DownloadArchive* archive = nullptr;  // what subscribed lists fetched before
};

// The auto-task panel: 自动任务列表 and the buttons 按钮7, 按钮9, 按钮8 and 按钮11, the
// double-click that opens a task, and the start-up steps that load the list and start a run.
class AutoTaskController final : public QObject, private AutoTaskListView, private EndpointBox {
    Q_OBJECT

  public:
    explicit AutoTaskController(AutoTaskParts parts, QObject* parent = nullptr);
    // Waits for the adds still asking the service, stops a run that is still going and waits
    // for its thread, which uses this object's list.
    ~AutoTaskController() override;

    // Start-up: the list into 自动任务列表 (after the API box has been filled).
    void LoadAutoTaskList();
    // "执行自动任务" and the switch -a.
    void StartAutoTaskRun();
    // A later start with -a, handed on to this window: a run starts unless one goes, and the
    // log says which; its -e (`exitAsked`) is not taken up, as this window is not its own.
    void StartHandedOnRun(bool exitAsked);

    AutoTaskList& list() { return list_; }

  private:
    // AutoTaskListView: queued to the UI thread in the order made.
    void ShowAutoTaskRows(const std::vector<AutoTaskRow>& rows) override;
    void AppendAutoTaskRow(const AutoTaskRow& row) override;
    void SetAutoTaskEndpointCell(int rowIndex, const std::string& text) override;
    // EndpointBox: a copy of 组合框1 kept up to date on the UI thread, readable from any thread.
    EndpointBoxState State() override;

    void RefreshEndpointBox();
    std::optional<int> SelectedRow() const;
    void AddAutoTask();
    void OpenAutoTask(int row);

    AutoTaskParts parts_;
    QPointer<QTreeWidget> view_;
    QPointer<QComboBox> endpointBox_;
    std::mutex boxMutex_;
    EndpointBoxState box_;
    AutoTaskList list_;
    AutoTaskRunContext runContext_;
    AutoTaskCommands commands_;
};

}  // namespace ferrodot
