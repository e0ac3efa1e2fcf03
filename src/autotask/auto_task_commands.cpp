/*
 * Carries out the user's commands on the automatic tasks: add, delete, change the endpoint and
 * open. Adding asks the service about a link in background work, checks the answer and stores a
 * season or a list of videos. The other commands start from a row index, and AutoTaskList makes
 * the changes to the tasks. Results are told through dialogs, except that opening only returns a
 * plan for the caller to carry out.
 */
#include "autotask/auto_task_commands.h"

#include <algorithm>

#include "app/background_threads.h"
#include "net/ascii_text.h"
#include "service_client/list_page.h"
#include "service_client/parse_service.h"

namespace ferrodot {
namespace {

constexpr const char* kNoRowSelected = "你还没有选中任务";

}  // namespace

AutoTaskCommands::AutoTaskCommands(AutoTaskList& list, Dialogs& dialogs,
                                   const ParseService& service, EndpointBox& box,
                                   BackgroundThreads& threads)
    : list_(list), dialogs_(dialogs), service_(service), box_(box), threads_(threads) {}

AutoTaskCommands::~AutoTaskCommands() {
    // Work started by StartAddAutoTask holds a pointer to this object, so it is stopped under the
    // same owner key before the object goes.
    threads_.Stop(this);
}

void AutoTaskCommands::StartAddAutoTask(std::string link, int qn) {
    // The link is moved into the work because that can outlast this call. The stop token isn't
    // passed on, so AddAutoTask doesn't look at it between its steps.
    threads_.Start(this,
                   [this, link = std::move(link), qn](std::stop_token) { AddAutoTask(link, qn); });
}

void AutoTaskCommands::AddAutoTask(const std::string& link, int qn) {
    const TypedAnswer<WorkAnswer> answer = service_.AutoSeason(link, qn);
    // Only Ok goes on to the data below. Each failure has its own message and leaves the task list
    // untouched; for a bad code, the text comes from the answer itself.
    switch (answer.status) {
        case AnswerStatus::Empty:
            dialogs_.Beep();
            dialogs_.Message("获取接口数据失败", "错误", DialogIcon::None);
            return;
        case AnswerStatus::NotJson:
            dialogs_.Beep();
            dialogs_.Message("解析返回数据失败", "错误", DialogIcon::None);
            return;
        case AnswerStatus::BadCode:
            dialogs_.Beep();
            dialogs_.Message(answer.Message(), "错误", DialogIcon::None);
            return;
        case AnswerStatus::Ok:
            break;
    }
    // Lists branch off before the season checks, which they need not pass: a list's key such as
    // "fav:345" isn't made of digits only.
    if (answer.data.list.IsList()) {
        AddList(answer.data.list);
        return;
    }
    // Only the JSON value true passes, not the string "true".
    if (!answer.data.seasonValue) {
        dialogs_.Message("只支持番剧！", "提示", DialogIcon::Warning);
        return;
    }
    const std::string& seasonId = answer.data.seasonId;
    // The id goes into addresses and the list file: anything but digits makes the answer
    // unusable.
    if (!IsSeasonId(seasonId)) {
        dialogs_.Beep();
        dialogs_.Message("解析返回数据失败", "错误", DialogIcon::None);
        return;
    }
    // One snapshot supplies both the index and the shown text, so the stored task and its row name
    // the same entry even if the box changes meanwhile.
    const EndpointBoxState box = box_.State();
    // The list address is left out and stays empty, which is what makes IsList() false and the
    // task a season.
    const AutoTask task{answer.data.title, seasonId, box.currentIndex};
    // A failed write is not reported; no row appears.
    if (list_.AddTaskAndRow(task, box.shownText) == AutoTaskList::WriteResult::Duplicate) {
        dialogs_.Message("存在相同的 season_id，添加失败", "", DialogIcon::Warning);
    }
}

void AutoTaskCommands::AddList(const ListPageAnswer& list) {
    // The address is kept and asked for again by every run: it must be one the service reads.
    if (list.url.empty()) {
        dialogs_.Beep();
        dialogs_.Message("解析返回数据失败", "错误", DialogIcon::None);
        return;
    }
    const EndpointBoxState box = box_.State();
    // The list's key takes the place of the season id, and the address as fourth value makes
    // IsList() true.
    const AutoTask task{list.title, list.key, box.currentIndex, list.url};
    if (list_.AddTaskAndRow(task, box.shownText) == AutoTaskList::WriteResult::Duplicate) {
        dialogs_.Message("存在相同的视频列表，添加失败", "", DialogIcon::Warning);
    }
}

void AutoTaskCommands::DeleteAutoTask(std::optional<int> rowIndex) {
    // No selection and an index without a row both end up as nullopt, so one message serves both.
    const std::optional<AutoTaskRow> row = rowIndex ? list_.RowAt(*rowIndex) : std::nullopt;
    if (!row) {
        dialogs_.Message(kNoRowSelected, "", DialogIcon::Warning);
        return;
    }
    const DialogAnswer answer =
        dialogs_.Message("确定要删除自动任务 《" + row->title + "》吗？", "提示",
                         DialogIcon::Question, DialogButtons::OkCancel);
    // Closing the question in another way than with Ok changes nothing.
    if (answer != DialogAnswer::Ok) return;
    // The list may have changed while the question was open; the season id finds the task.
    list_.RemoveTasksAndReload({{row->id, row->seasonId}}, box_.State());
}

void AutoTaskCommands::ChangeAutoTaskEndpoint(std::optional<int> rowIndex) {
    if (!rowIndex) {
        dialogs_.Message(kNoRowSelected, "", DialogIcon::Warning);
        return;
    }
    const EndpointBoxState box = box_.State();
    // The row is looked up and changed in one call to the list, so an index that no longer has a
    // row comes back as NoRow.
    switch (list_.ChangeRowEndpoint(*rowIndex, box.currentIndex, box.shownText)) {
        case AutoTaskList::ChangeResult::Changed:
            dialogs_.Message("选中任务的接口已修改", "", DialogIcon::Information);
            break;
        case AutoTaskList::ChangeResult::NoRow:
            dialogs_.Message(kNoRowSelected, "", DialogIcon::Warning);
            break;
        case AutoTaskList::ChangeResult::WriteFailed:
            dialogs_.Message("写入文件失败", "", DialogIcon::Error);
            break;
    }
}

// Gives nullopt, without a dialog, when the index has no row.
std::optional<OpenAutoTaskPlan> AutoTaskCommands::OpenAutoTask(int rowIndex,
                                                               const std::string& defaultEndpoint) {
    const std::optional<AutoTaskRow> row = list_.RowAt(rowIndex);
    if (!row) return std::nullopt;
    return PlanOpenAutoTask(*row, box_.State(), service_.Identity().siteUrl, defaultEndpoint);
}

OpenAutoTaskPlan PlanOpenAutoTask(const AutoTaskRow& row, const EndpointBoxState& box,
                                  const std::string& siteUrl, const std::string& defaultEndpoint) {
    OpenAutoTaskPlan plan;
    // A season has no stored address, so its link is built from the id: 123 gives the site's
    // address followed by "/bangumi/play/ss123". A list opens at the address it was added with.
    plan.link = row.listUrl.empty() ? siteUrl + "/bangumi/play/ss" + row.seasonId : row.listUrl;
    // The row keeps its endpoint as text, and only a text that begins with "http", in either case,
    // counts as an address. Anything else takes the default branch below.
    if (row.endpoint != kDefaultEndpointEntry && StartsWithNoCase(row.endpoint, "http")) {
        // Searched by text, not by a saved index, so an entry that has moved within the box is
        // still found. The comparison is exact, upper and lower case included.
        const auto found = std::find(box.entries.begin(), box.entries.end(), row.endpoint);
        if (found != box.entries.end()) {
            plan.entryIndex = static_cast<int>(found - box.entries.begin());
        } else {
            // An address no longer among the entries goes in as typed text, so the task can still
            // be opened with its own endpoint.
            plan.editText = row.endpoint;
        }
        plan.endpoint = row.endpoint;
    } else {
        // Entry 0 is the default one; its caption isn't an address, so the caller's default
        // endpoint is put in the plan.
        plan.entryIndex = 0;
        plan.endpoint = defaultEndpoint;
    }
    return plan;
}

}  // namespace ferrodot
