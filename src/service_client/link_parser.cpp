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
    const MainOptionValues options = parts_.options.Get();
    parts_.threads.Start(this, [this, generation, link = linkText, qn = options.qualityValue,
                                autoTitle = options.autoTitle](std::stop_token) {
        RunParse(generation, link, qn, autoTitle);
    });
}

void LinkParser::RunParse(std::uint64_t generation, const std::string& link, int qn,
                          bool autoTitle) {
    // Everything but showing happens here, so a large answer never holds up the window.
    auto result = std::make_shared<ParseResult>();
    {
        const ServiceAnswer answer = parts_.service.AutoListing(link, qn);
        result->status = answer.status;
        if (answer.status == AnswerStatus::Ok || answer.status == AnswerStatus::BadCode) {
            result->announcement = OneLineText(answer.json.GetText("api_msg"));
            result->message = MessageText(answer.Message());
        }
        if (answer.Ok()) result->layout = LayOutListing(answer.json, autoTitle);
    }
    parts_.uiThread.Post([this, generation, result] { ShowResult(generation, *result); });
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
    parts_.videoList.Replace(layout.rows);
    parts_.videoListView.ShowRows(layout.rows);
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
