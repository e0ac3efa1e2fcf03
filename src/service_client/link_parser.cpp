#include "service_client/link_parser.h"

#include <limits>
#include <memory>
#include <utility>

#include "app/background_threads.h"
#include "app/dialogs.h"
#include "app/main_options.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
#include "app/ui_thread.h"
#include "service_client/announcement_box.h"
#include "service_client/listing_layout.h"
#include "service_client/parse_service.h"
#include "service_client/video_list.h"
#include "service_client/video_list_view.h"

namespace ferrodot {

namespace {

constexpr int kGestureClicks = 3;
constexpr const char* kErrorCaption = "错误";

}  // namespace

LinkParser::LinkParser(LinkParserParts parts) : parts_(parts) {}

LinkParser::~LinkParser() {
    WaitForParses();
}

void LinkParser::ParseLink(const std::string& linkText) {
    if (parts_.videoList.RowCount() == 0 && linkText.empty() &&
        advancedClickCount_ == kGestureClicks) {
        // The hidden switch: it stays armed, so another click switches back.
        const bool on = !parts_.shared.AdvancedMode();
        parts_.shared.SetAdvancedMode(on);
        parts_.dialogs.Message(on ? "已启用高级功能！重启程序生效" : "已停用高级功能！重启程序生效",
                               "", DialogIcon::Information);
        return;
    }
    advancedClickCount_ = 0;

    const std::uint64_t generation = ++generation_;
    latest_ = generation;
    const MainOptionValues options = parts_.options.Get();
    parts_.threads.Start(this, [this, generation, link = linkText, qn = options.qualityValue,
                                autoTitle = options.autoTitle](const std::stop_token& stop) {
        RunParse(stop, generation, link, qn, autoTitle);
    });
}

void LinkParser::RunParse(const std::stop_token& stop, std::uint64_t generation,
                          const std::string& link, int qn, bool autoTitle) {
    // Everything but showing happens here, so a large answer never holds up the window.
    auto result = std::make_shared<ParseResult>();
    ListPageAnswer page;
    {
        const ServiceAnswer answer = parts_.service.AutoListing(link, qn);
        result->status = answer.status;
        if (answer.status == AnswerStatus::Ok || answer.status == AnswerStatus::BadCode) {
            result->announcement = OneLineText(answer.json.GetText("api_msg"));
            result->message = MessageText(answer.Message());
        }
        if (answer.Ok()) page = ReadListPage(answer.json, parts_.service.Identity().siteUrl);
        if (page.IsList()) {
            result->list = true;
            result->listTitle = page.title;
            result->listEnds = page.nextPage == 0;
            result->layout.rows = ListPageRows(page, 1, autoTitle);
            if (!result->layout.rows.empty()) result->layout.selectedRow = 0;
        } else if (answer.Ok()) {
            result->layout = LayOutListing(answer.json, autoTitle);
        }
    }
    parts_.uiThread.Post([this, generation, result] { ShowResult(generation, *result); });
    if (page.IsList()) ReadListPages(stop, generation, link, qn, autoTitle, page);
}

bool LinkParser::Superseded(const std::stop_token& stop, std::uint64_t generation) const {
    return stop.stop_requested() || latest_.load() != generation;
}

void LinkParser::ReadListPages(const std::stop_token& stop, std::uint64_t generation,
                               const std::string& link, int qn, bool autoTitle,
                               const ListPageAnswer& first) {
    long long shown = static_cast<long long>(first.videos.size());
    for (long long next = first.nextPage; next > 0;) {
        if (shown >= kMaxListVideos) {
            ShowListMessage(generation,
                            "列表过长，只列出前 " + std::to_string(kMaxListVideos) + " 个视频",
                            false);
            return;
        }
        if (Superseded(stop, generation)) return;
        const ServiceAnswer answer = parts_.service.AutoListingPage(link, qn, next);
        if (Superseded(stop, generation)) return;
        ListPageAnswer page;
        if (answer.Ok()) page = ReadListPage(answer.json, parts_.service.Identity().siteUrl);
        if (!page.IsList() || page.key != first.key) {
            const std::string reason = answer.status == AnswerStatus::Empty ? "获取接口数据失败"
                                       : answer.status == AnswerStatus::NotJson ? "解析返回数据失败"
                                       : answer.status == AnswerStatus::BadCode
                                           ? MessageText(answer.Message())
                                           : "返回的不是同一个列表";
            ShowListMessage(generation, "列表未读完（第" + std::to_string(next) + "页）：" + reason,
                            true);
            return;
        }
        page.title = first.title;  // every row starts with the title the list was shown with
        if (static_cast<long long>(page.videos.size()) > kMaxListVideos - shown)
            page.videos.resize(static_cast<std::size_t>(kMaxListVideos - shown));
        auto rows =
            std::make_shared<std::vector<VideoRow>>(ListPageRows(page, shown + 1, autoTitle));
        shown += static_cast<long long>(rows->size());
        if (!rows->empty()) {
            parts_.uiThread.Post([this, generation, rows] { AppendRows(generation, *rows); });
        }
        next = page.nextPage;
    }
}

void LinkParser::AppendRows(std::uint64_t generation, const std::vector<VideoRow>& rows) {
    if (generation != generation_) return;
    parts_.videoList.Append(rows);
    parts_.videoListView.AppendRows(rows);
}

void LinkParser::ShowListMessage(std::uint64_t generation, const std::string& text, bool failure) {
    parts_.uiThread.Post([this, generation, text, failure] {
        if (generation != generation_) return;
        if (failure) parts_.dialogs.Beep();
        parts_.dialogs.Message(text, failure ? kErrorCaption : "解析器",
                               failure ? DialogIcon::None : DialogIcon::Information);
    });
}

void LinkParser::ShowResult(std::uint64_t generation, const ParseResult& result) {
    if (generation != generation_) return;  // a later parse has been started

    switch (result.status) {
        case AnswerStatus::Empty:
            parts_.dialogs.Beep();
            parts_.dialogs.Message("获取接口数据失败", kErrorCaption, DialogIcon::None);
            return;
        case AnswerStatus::NotJson:
            parts_.dialogs.Beep();
            parts_.dialogs.Message("解析返回数据失败", kErrorCaption, DialogIcon::None);
            return;
        case AnswerStatus::BadCode:
        case AnswerStatus::Ok:
            break;
    }

    parts_.announcement.ShowAnnouncement(result.announcement);
    if (result.status == AnswerStatus::BadCode) {
        parts_.dialogs.Beep();
        parts_.dialogs.Message(result.message, kErrorCaption, DialogIcon::None);
        return;
    }

    const ListingLayout& layout = result.layout;
    parts_.videoList.Replace(layout.rows, result.listTitle);
    parts_.videoListView.ShowRows(layout.rows);
    if (result.list && layout.rows.empty() && result.listEnds) {
        parts_.dialogs.Message("列表中没有可下载的视频", "解析器", DialogIcon::Information);
        return;
    }
    if (layout.noParts) {
        parts_.dialogs.Message("未获取到有效视频分集数据，可能无法下载", "解析器",
                               DialogIcon::Information);
        // While the box was open a later parse may have filled the list.
        if (generation != generation_) return;
    }
    parts_.videoListView.SelectRow(layout.selectedRow);
}

void LinkParser::TitleOptionChanged(bool checked, const std::string& linkText) {
    parts_.options.Update([checked](MainOptionValues& values) { values.autoTitle = checked; });
    parts_.settings.Set(setting::kAutoTitle, checked);
    if (parts_.videoList.RowCount() > 0 && !linkText.empty()) ParseLink(linkText);
}

void LinkParser::DownloadSelectedTriggered(const std::string& linkText) {
    if (parts_.videoList.RowCount() == 0 && linkText.empty()) {
        if (advancedClickCount_ < std::numeric_limits<int>::max()) ++advancedClickCount_;
    } else {
        advancedClickCount_ = 0;
    }
}

void LinkParser::WaitForParses() {
    parts_.threads.Wait(this);
}

}  // namespace ferrodot
