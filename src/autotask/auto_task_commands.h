#pragma once

#include <optional>
#include <string>

#include "app/dialogs.h"
#include "autotask/auto_task_list.h"

namespace ferrodot {

class BackgroundThreads;
class ParseService;
struct ListPageAnswer;

// What opening a task does to the main window: the season or list page into the link box, the
// task's endpoint chosen in the API box (an entry, or its edit field when no entry holds it), the
// endpoint made current; the caller then parses as a click on 解析 does.
struct OpenAutoTaskPlan {
    std::string link;
    std::optional<int> entryIndex;  // entry of the API box to select
    std::string editText;           // put into the box's edit field when there is no entry
    std::string endpoint;           // the new current endpoint
};

// The auto-task panel's buttons: add, delete, re-point, open.
class AutoTaskCommands {
  public:
    // StartAddAutoTask runs the add on a thread of `threads`.
    AutoTaskCommands(AutoTaskList& list, Dialogs& dialogs, const ParseService& service,
                     EndpointBox& box, BackgroundThreads& threads);
    // Waits for adds still asking the service.
    ~AutoTaskCommands();
    AutoTaskCommands(const AutoTaskCommands&) = delete;
    AutoTaskCommands& operator=(const AutoTaskCommands&) = delete;

    // Starts AddAutoTask on a thread of its own and returns.
    void StartAddAutoTask(std::string link, int qn);
    // Asks the current endpoint for the season or list of videos behind `link` and subscribes
    // it.
    void AddAutoTask(const std::string& link, int qn);
    // `rowIndex`: the current row of 自动任务列表 (from 0), nullopt when there is none.
    void DeleteAutoTask(std::optional<int> rowIndex);
    void ChangeAutoTaskEndpoint(std::optional<int> rowIndex);
    // nullopt (and nothing shown) when there is no such row.
    std::optional<OpenAutoTaskPlan> OpenAutoTask(int rowIndex, const std::string& defaultEndpoint);

  private:
    void AddList(const ListPageAnswer& list);

    AutoTaskList& list_;
    Dialogs& dialogs_;
    const ParseService& service_;
    EndpointBox& box_;
    BackgroundThreads& threads_;
};

// The plan for a row whose "接口" cell is `row.endpoint` (see OpenAutoTaskPlan).
OpenAutoTaskPlan PlanOpenAutoTask(const AutoTaskRow& row, const EndpointBoxState& box,
                                  const std::string& siteUrl, const std::string& defaultEndpoint);

}  // namespace ferrodot
