/*
 * Fetches the version information once and works through it in order: announcement, new client,
 * ffmpeg, ffplay. An answer that is not Ok ends the check after one message. The client question
 * comes before the components because its outcome may end the program, which makes further offers
 * pointless. Both components share one offer routine, which compares digests, asks, and hands the
 * download to the updater.
 */
#include "update/update_checker.h"

#include <filesystem>
#include <system_error>

#include "app/dialogs.h"
#include "app/file_digest.h"
#include "service_client/announcement_box.h"
#include "service_client/parse_service.h"
#include "update/component_updater.h"
#include "update/version_check.h"

namespace ferrodot {
namespace {

constexpr const char* kCaption = "检查更新";

// With an error code given, a missing or unreadable path yields false instead of an exception.
bool IsProgramFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool IsWebAddress(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace

UpdateChecker::UpdateChecker(UpdateCheckSettings settings, const ParseService& service,
                             ComponentUpdater& updater, Dialogs& dialogs,
                             AnnouncementBox& announcement, EndProgramFn endProgram)
    : settings_(std::move(settings)),
      service_(service),
      updater_(updater),
      dialogs_(dialogs),
      announcement_(announcement),
      endProgram_(std::move(endProgram)) {}

void UpdateChecker::RunUpdateCheck(const std::stop_token& stop) {
    const TypedAnswer<VersionInfo> answer = service_.UpdateInfo();
    // The request above takes no stop token, so a stop made meanwhile is first noticed here.
    if (stop.stop_requested()) return;  // the program is closing
    switch (answer.status) {
        case AnswerStatus::Empty:
            announcement_.ShowAnnouncement("获取更新信息失败！");
            return;
        case AnswerStatus::NotJson:
            announcement_.ShowAnnouncement("解析更新数据失败！");
            return;
        case AnswerStatus::BadCode:
            dialogs_.Message("获取更新信息失败: " + answer.data.code, kCaption,
                             DialogIcon::Warning);
            return;
        case AnswerStatus::Ok:
            break;
    }
    const VersionInfo& info = answer.data;
    announcement_.ShowAnnouncement(answer.Message());

    const auto version = static_cast<float>(info.newVersion);
    // The question is asked only for a newer version. A No to an optional one gives true, and the
    // check goes on to the components.
    if (IsNewerVersion(version, settings_.clientVersion) &&
        !OfferNewVersion(version, info.url, info.forced)) {
        endProgram_();
        return;
    }

    // Only the program folder's own copies are ours to replace; tools found on PATH belong to
    // the system's package manager.
    // No folder: an installed copy, whose tools all come from the system.
    if (settings_.programFolder.empty()) return;
    const std::string ffmpeg = settings_.programFolder + "/ffmpeg";
    if (IsProgramFile(ffmpeg))
        OfferComponent("ffmpeg", "FFmpeg", settings_.ffmpegDigest, info.ffmpegMd5, info.ffmpegUrl,
                       stop);
    const std::string ffplay = settings_.programFolder + "/ffplay";
    // The stop may have cut the ffmpeg download short, so it is tested again before another
    // question is asked. The digest of ffplay is taken here, on this thread, whereas that of
    // ffmpeg comes with the settings. An unreadable ffplay gives "", which differs from any
    // offered digest, so an update is still offered.
    if (IsProgramFile(ffplay) && !stop.stop_requested())
        OfferComponent("ffplay", "FFplay", FileMd5Hex(ffplay).value_or(""), info.ffplayMd5,
                       info.ffplayUrl, stop);
}

// A Yes ends the program even when the version is optional; a No ends it only when the version is
// forced.
bool UpdateChecker::OfferNewVersion(float version, const std::string& address, bool forced) {
    const DialogAnswer answer =
        dialogs_.Message("发现新版本！\r\n最新版本: " + VersionText(version) +
                             "\r\n当前版本: " + settings_.clientVersionText + "是否下载？",
                         kCaption, DialogIcon::Question, DialogButtons::YesNo);
    if (answer == DialogAnswer::Yes) {
        // The address comes from the service's answer, so only http and https reach the browser,
        // not other schemes.
        if (IsWebAddress(address)) dialogs_.OpenInBrowser(address);
        return false;
    }
    return !forced;
}

void UpdateChecker::OfferComponent(const std::string& fileName, const std::string& label,
                                   const std::string& installedDigest,
                                   const std::string& offeredDigest, const std::string& address,
                                   const std::stop_token& stop) {
    // Without a digest there is nothing to check a download against, so nothing is offered.
    if (offeredDigest.empty() || offeredDigest == installedDigest) return;
    const DialogAnswer answer = dialogs_.Message("发现新版本的 " + label + ", 是否更新?", kCaption,
                                                 DialogIcon::Question, DialogButtons::YesNo);
    if (answer != DialogAnswer::Yes) return;
    // A stopped download returns false as well; the token tells it from a failure, so no box
    // appears while the program is closing.
    if (!updater_.DownloadComponent(fileName, address, offeredDigest, stop) &&
        !stop.stop_requested())
        dialogs_.Message("更新失败!", "更新", DialogIcon::Warning);
}

}  // namespace ferrodot
