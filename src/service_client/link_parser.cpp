/*
 * Asks the service about pasted links on a background thread and shows the answers on the UI
 * thread. ParseLink stops the earlier parse and starts RunParse, which gets each link's first
 * answer from ListLink, posts it to ShowResult and, for a list, lets ReadListPages post the
 * further pages to AppendRows. The row count `listed` runs through all of them, so numbering and
 * the row limit cover the whole parse. The stop token travels with the posted work and is tested
 * again on the UI thread, because a later parse can start between posting and showing.
 */
#include "service_client/link_parser.h"

#include <limits>
#include <memory>
#include <utility>

#include "app/background_threads.h"
#include "app/dialogs.h"
#include "app/preferences.h"
#include "app/ui_thread.h"
#include "service_client/announcement_box.h"
#include "service_client/listing_layout.h"
#include "service_client/parse_service.h"
#include "service_client/pasted_links.h"
#include "service_client/video_list.h"
#include "service_client/video_list_view.h"

namespace ferrodot {

namespace {

constexpr int kGestureClicks = 3;
constexpr const char* kErrorCaption = "错误";
constexpr const char* kNoPartsText = "未获取到有效视频分集数据，可能无法下载";
// The box after a parse of several links names at most this many that failed.
constexpr std::size_t kListedFailures = 10;

// Why an answer about a link is no listing, as the box of a parse says it.
std::string FailureText(AnswerStatus status, const std::string& message) {
    switch (status) {
        case AnswerStatus::Empty:
            return "获取接口数据失败";
        case AnswerStatus::NotJson:
            return "解析返回数据失败";
        case AnswerStatus::BadCode:
        case AnswerStatus::Ok:
            break;
    }
    return message;
}

std::string TooLongText() {
    return "列表过长，只列出前 " + std::to_string(kMaxListVideos) + " 个视频";
}

// The rows of a list page belong to the list's link and go under its title.
void MarkListRows(std::vector<VideoRow>& rows, const std::string& link, const std::string& title) {
    for (VideoRow& row : rows) {
        row.link = link;
        row.listTitle = title;
    }
}

}  // namespace

LinkParser::LinkParser(LinkParserParts parts) : parts_(parts) {}

LinkParser::~LinkParser() {
    // The parse threads hold `this`, so they must have ended before the members are destroyed.
    WaitForParses();
}

void LinkParser::ParseLink(const std::string& text) {
    // Needs exactly three counted triggers: after two or four the click goes on as an ordinary
    // parse and the count starts again from zero.
    if (parts_.videoList.RowCount() == 0 && text.empty() && advancedClickCount_ == kGestureClicks) {
        // The hidden switch: it stays armed, so another click switches back.
        const bool on = !parts_.services.settings.AdvancedMode();
        parts_.services.settings.SetAdvancedMode(on);
        parts_.services.dialogs.Message(
            on ? "已启用高级功能！重启程序生效" : "已停用高级功能！重启程序生效", "",
            DialogIcon::Information);
        return;
    }
    advancedClickCount_ = 0;

    // A later parse stops the one before: its thread ends and what it found is not shown.
    latest_.request_stop();
    // A requested stop cannot be taken back, so the new parse needs a source of its own; tokens of
    // the old one stay stopped.
    latest_ = std::stop_source();
    // Read here on the UI thread and captured by value, so a change of the options during the
    // parse cannot mix two settings in one list.
    const MainOptionValues options = parts_.services.settings.Options();
    parts_.services.threads.Start(
        this,
        [this, links = LinksToParse(text, parts_.service.Identity().siteUrl),
         qn = options.qualityValue, autoTitle = options.autoTitle](const std::stop_token& stop) {
            RunParse(stop, links, qn, autoTitle);
        },
        "解析链接", latest_);
}

void LinkParser::RunParse(const std::stop_token& stop, const std::vector<std::string>& links,
                          int qn, bool autoTitle) {
    // Everything but showing happens here, so a large answer never holds up the window.
    const bool several = links.size() > 1;
    long long listed = 0;  // rows of this parse so far
    std::vector<std::string> failures;
    bool noParts = false;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (i > 0 && stop.stop_requested()) return;
        // Tested before the request, as none of this link's rows could be added any more.
        if (listed >= kMaxListVideos) {
            ShowListMessage(stop, TooLongText(), false);
            break;
        }
        ListPageAnswer page;
        // Shared with the posted task, which may run after this loop has moved on to the next
        // link. Once posted, the result belongs to the UI thread and must not be changed here.
        auto result =
            std::make_shared<ParseResult>(ListLink(links[i], qn, autoTitle, listed, page));
        result->first = i == 0;
        result->several = several;
        std::vector<VideoRow>& rows = result->layout.rows;
        // Cuts the rows to the room left: with room for 3 and 10 rows found, the first 3 stay.
        if (static_cast<long long>(rows.size()) > kMaxListVideos - listed)
            rows.resize(static_cast<std::size_t>(kMaxListVideos - listed));
        listed += static_cast<long long>(rows.size());
        if (result->status != AnswerStatus::Ok)
            failures.push_back(OneLineText(links[i]) + "：" +
                               FailureText(result->status, result->message));
        noParts = noParts || result->layout.noParts;
        parts_.uiThread.Post([this, stop, result] { ShowResult(stop, *result); });
        // Comes after the post above, because showing the first link replaces the list and would
        // wipe out pages appended earlier.
        if (page.IsList()) ReadListPages(stop, links[i], qn, autoTitle, page, listed);
    }
    // A single link has its failure and its missing parts reported by ShowResult instead.
    if (several && (!failures.empty() || noParts)) {
        parts_.uiThread.Post([this, stop, failures = std::move(failures), noParts] {
            ShowSeveralEnd(stop, failures, noParts);
        });
    }
}

LinkParser::ParseResult LinkParser::ListLink(const std::string& link, int qn, bool autoTitle,
                                             long long listed, ListPageAnswer& page) const {
    ParseResult result;
    const TypedAnswer<WorkAnswer> answer = parts_.service.AutoListing(link, qn);
    result.status = answer.status;
    // With the other statuses both texts stay empty, and FailureText supplies a fixed text for
    // them.
    if (answer.status == AnswerStatus::Ok || answer.status == AnswerStatus::BadCode) {
        result.announcement = OneLineText(answer.data.note);
        result.message = MessageText(answer.Message());
    }
    if (!answer.Ok()) return result;
    // Set only for a good answer, so the caller's page stays empty after a failure and no further
    // pages are asked for.
    page = answer.data.list;
    if (page.IsList()) {
        result.list = true;
        result.listEnds = page.nextPage == 0;
        result.layout.rows = ListPageRows(page, listed + 1, autoTitle);
        MarkListRows(result.layout.rows, link, page.title);
        if (!result.layout.rows.empty()) result.layout.selectedRow = 0;
        return result;
    }
    result.layout = LayOutListing(answer.data, autoTitle);
    const auto count = static_cast<int>(result.layout.rows.size());
    for (int i = 0; i < count; ++i) {
        VideoRow& row = result.layout.rows[static_cast<std::size_t>(i)];
        // The ID runs on through the whole parse while the part starts at 1 for each link: with 12
        // rows listed, this link's first row has ID "13" and part 1.
        row.id = std::to_string(listed + i + 1);
        row.link = link;
        row.part = i + 1;
        row.parts = count;
    }
    return result;
}

void LinkParser::ReadListPages(const std::stop_token& stop, const std::string& link, int qn,
                               bool autoTitle, const ListPageAnswer& first, long long& listed) {
    // Follows the page numbers the answers name; 0 means that no page follows.
    for (long long next = first.nextPage; next > 0;) {
        if (listed >= kMaxListVideos) {
            ShowListMessage(stop, TooLongText(), false);
            return;
        }
        if (stop.stop_requested()) return;
        const TypedAnswer<WorkAnswer> answer = parts_.service.AutoListingPage(link, qn, next);
        // Tested again after the request, so that a parse stopped meanwhile ends here instead of
        // going on to judge the answer.
        if (stop.stop_requested()) return;
        ListPageAnswer page;
        if (answer.Ok()) page = answer.data.list;
        // Another key means the page belongs to a different list, whose rows must not be mixed in.
        // Reading ends, but the rows already posted stay.
        if (!page.IsList() || page.key != first.key) {
            const std::string reason =
                answer.Ok() ? "返回的不是同一个列表"
                            : FailureText(answer.status, MessageText(answer.Message()));
            ShowListMessage(stop, "列表未读完（第" + std::to_string(next) + "页）：" + reason,
                            true);
            return;
        }
        page.title = first.title;  // every row starts with the title the list was shown with
        // Cut before the rows are built, so that `listed` can reach the limit but not pass it.
        if (static_cast<long long>(page.videos.size()) > kMaxListVideos - listed)
            page.videos.resize(static_cast<std::size_t>(kMaxListVideos - listed));
        auto rows =
            std::make_shared<std::vector<VideoRow>>(ListPageRows(page, listed + 1, autoTitle));
        MarkListRows(*rows, link, first.title);
        listed += static_cast<long long>(rows->size());
        // A page without videos posts nothing, yet the reading goes on with the page it names
        // next.
        if (!rows->empty()) {
            parts_.uiThread.Post([this, stop, rows] { AppendRows(stop, *rows); });
        }
        next = page.nextPage;
    }
}

void LinkParser::AppendRows(const std::stop_token& stop, const std::vector<VideoRow>& rows) {
    if (stop.stop_requested()) return;
    // The list and the widget get the same rows in the same order, so a row index means the same
    // video in both.
    parts_.videoList.Append(rows);
    parts_.videoListView.AppendRows(rows);
}

void LinkParser::ShowListMessage(const std::stop_token& stop, const std::string& text,
                                 bool failure) {
    // Called on the parse thread: the box opens in the posted task, so the thread does not wait
    // for the user to close it. The text is captured by copy because the caller's string may be
    // gone by then.
    parts_.uiThread.Post([this, stop, text, failure] {
        if (stop.stop_requested()) return;
        if (failure) parts_.services.dialogs.Beep();
        parts_.services.dialogs.Message(text, failure ? kErrorCaption : "解析器",
                                        failure ? DialogIcon::None : DialogIcon::Information);
    });
}

void LinkParser::ShowResult(const std::stop_token& stop, const ParseResult& result) {
    if (stop.stop_requested()) return;  // a later parse has been started

    const bool ok = result.status == AnswerStatus::Ok;
    // For an answer that is empty or not JSON, the announcement shown before stays.
    if (ok || result.status == AnswerStatus::BadCode)
        parts_.announcement.ShowAnnouncement(result.announcement);
    // A failed parse leaves no rows of an earlier one behind to be queued by mistake.
    static const std::vector<VideoRow> kNone;
    // Both choices are lvalues of the same type, so the reference binds to one of them without
    // copying the rows.
    const std::vector<VideoRow>& rows = ok ? result.layout.rows : kNone;
    // Only the first link replaces the list, and does so even with no rows; a later link that
    // fails leaves the rows before it in place.
    if (result.first) {
        parts_.videoList.Replace(rows);
        parts_.videoListView.ShowRows(rows);
    } else if (!rows.empty()) {
        AppendRows(stop, rows);
    }
    if (result.several) {
        if (result.first) parts_.videoListView.SelectRow(std::nullopt);
        return;  // what failed is told once, at the end
    }

    if (!ok) {
        parts_.services.dialogs.Beep();
        parts_.services.dialogs.Message(FailureText(result.status, result.message), kErrorCaption,
                                        DialogIcon::None);
        return;
    }
    const ListingLayout& layout = result.layout;
    // An empty first page proves an empty list only when no page follows; otherwise the videos may
    // still come.
    if (result.list && layout.rows.empty() && result.listEnds) {
        parts_.services.dialogs.Message("列表中没有可下载的视频", "解析器",
                                        DialogIcon::Information);
        return;
    }
    if (layout.noParts) {
        parts_.services.dialogs.Message(kNoPartsText, "解析器", DialogIcon::Information);
        // While the box was open a later parse may have filled the list.
        if (stop.stop_requested()) return;
    }
    parts_.videoListView.SelectRow(layout.selectedRow);
}

void LinkParser::ShowSeveralEnd(const std::stop_token& stop,
                                const std::vector<std::string>& failures, bool noParts) {
    if (stop.stop_requested()) return;
    if (!failures.empty()) {
        std::string text = "以下链接解析失败：";
        // With 12 failures, ten are named and the closing line gives the remaining 2 as a number.
        for (std::size_t i = 0; i < failures.size() && i < kListedFailures; ++i)
            text += "\n" + failures[i];
        if (failures.size() > kListedFailures)
            text += "\n……另有 " + std::to_string(failures.size() - kListedFailures) + " 个";
        parts_.services.dialogs.Beep();
        parts_.services.dialogs.Message(text, kErrorCaption, DialogIcon::None);
        if (stop.stop_requested()) return;
    }
    if (noParts) parts_.services.dialogs.Message(kNoPartsText, "解析器", DialogIcon::Information);
}

void LinkParser::TitleOptionChanged(bool checked, const std::string& linkText) {
    // Has to come before ParseLink, which reads the option back from the settings.
    parts_.services.settings.SetAutoTitle(checked);
    if (parts_.videoList.RowCount() > 0 && !linkText.empty()) ParseLink(linkText);
}

void LinkParser::DownloadSelectedTriggered(const std::string& linkText) {
    if (parts_.videoList.RowCount() == 0 && linkText.empty()) {
        // Stops at the largest int, as overflowing a signed integer is undefined. Any row or link
        // text resets the count in the other branch.
        if (advancedClickCount_ < std::numeric_limits<int>::max()) ++advancedClickCount_;
    } else {
        advancedClickCount_ = 0;
    }
}

void LinkParser::WaitForParses() {
    // `this` is the owner under which ParseLink started the threads, so the wait covers this
    // parser's own.
    parts_.services.threads.Wait(this);
}

}  // namespace ferrodot
