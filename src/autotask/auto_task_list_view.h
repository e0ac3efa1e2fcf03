#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// One row of the auto-task list view 自动任务列表, cell by cell.
struct AutoTaskRow {
    int id = 0;             // "ID": the row number from 1
    std::string title;      // "标题"
    std::string seasonId;   // "season_id": a season's id, or a list's key ("fav:345")
    std::string endpoint;   // "接口": "默认接口" or the endpoint's address
    std::string listUrl{};  // a list of videos: its page address (not shown); "" for a season

    bool operator==(const AutoTaskRow&) const = default;
};

// The list view as the core sees it; ui/ implements it. Calls may come from any thread, also
// while the list's lock is held, so an implementation queues them to the UI thread in the order
// they were made and never waits for that thread.
class AutoTaskListView {
  public:
    virtual ~AutoTaskListView() = default;
    virtual void ShowAutoTaskRows(const std::vector<AutoTaskRow>& rows) = 0;
    virtual void AppendAutoTaskRow(const AutoTaskRow& row) = 0;
    virtual void SetAutoTaskEndpointCell(int rowIndex, const std::string& text) = 0;
};

// The API box 组合框1 at one moment: entry 0 "默认接口", then one entry per endpoint.
struct EndpointBoxState {
    std::vector<std::string> entries;
    int currentIndex = 0;   // selected entry, -1 when none
    std::string shownText;  // what the box shows (its edit field)
};

// Reads the API box. Called from any thread, but never while the list's lock is held, so an
// implementation may wait for the UI thread.
class EndpointBox {
  public:
    virtual ~EndpointBox() = default;
    virtual EndpointBoxState State() = 0;
};

}  // namespace ferrodot
