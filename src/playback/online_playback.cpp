#include "playback/online_playback.h"

#include <chrono>

#include "app/dialogs.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "os/output_file.h"
#include "os/process.h"
#include "playback/playback_view.h"
#include "playback/player_command.h"
#include "playback/player_output.h"
#include "service_client/parse_service.h"
#include "update/component_updater.h"

namespace ferrodot {
namespace {

constexpr const char* kCaption = "在线播放";

}  // namespace

OnlinePlayback::OnlinePlayback(PlaybackSettings settings, const ParseService& service,
                               const Preferences& preferences, PlaybackView& view,
                               ComponentUpdater& updater, Logger& logger, Dialogs& dialogs)
    : settings_(std::move(settings)),
      service_(service),
      preferences_(preferences),
      view_(view),
      updater_(updater),
      logger_(logger),
      dialogs_(dialogs) {}

bool OnlinePlayback::BrowserMode() const {
    return preferences_.Get(setting::kBrowserPlayback);
}

bool OnlinePlayback::OfferPlayer(const std::stop_token& stop) {
    if (settings_.ffplay.md5.empty()) {
        // Nothing to check a download against: the system's packages provide the player.
        dialogs_.Message(
            "在线播放需要 FFplay 组件。请用系统的软件包管理器安装 FFmpeg（其中包含 "
            "FFplay，例如：sudo apt install ffmpeg），或在设置中选择使用浏览器播放视频。",
            kCaption, DialogIcon::Warning);
        return true;
    }
    const DialogAnswer answer = dialogs_.Message("在线播放需要 FFplay 组件，是否下载？", kCaption,
                                                 DialogIcon::Question, DialogButtons::YesNo);
    if (answer != DialogAnswer::Yes) return true;
    if (updater_.DownloadComponent("ffplay", settings_.ffplay.address, settings_.ffplay.md5, stop))
        return true;
    if (stop.stop_requested()) return false;
    dialogs_.Message("下载 FFplay 二进制文件失败！", "", DialogIcon::Warning);
    return false;
}

void OnlinePlayback::StartPlayback(const std::stop_token& stop) {
    // Without the player the flow still goes on: its start fails at the end unless the browser
    // mode is switched on meanwhile.
    if (!BrowserMode() && FindProgram("ffplay", settings_.programFolder).empty() &&
        !OfferPlayer(stop))
        return;

    const std::vector<SelectedVideo> selected = view_.SelectedVideos();
    if (selected.empty()) {
        dialogs_.Message("你没有选中视频！", kCaption, DialogIcon::Warning);
        return;
    }
    if (selected.size() > 1) {
        dialogs_.Message("你选中了多个视频？这怎么播", kCaption, DialogIcon::Warning);
        return;
    }
    const SelectedVideo& video = selected.front();

    logger_.WriteLog("正在从镜像获取播放地址...", LogLevel::Info);
    const bool ownPage = !video.videoLink.empty();
    const TypedAnswer<WorkAnswer> answer =
        service_.AutoStreams(ownPage ? video.videoLink : video.link, ownPage ? 1 : video.part,
                             preferences_.Options().qualityValue, true);
    if (stop.stop_requested()) return;  // the program is closing
    if (!answer.Ok()) {
        logger_.WriteLog("获取数据失败", LogLevel::Error);
        dialogs_.Message("获取数据失败！", "信息：", DialogIcon::None);
        return;
    }
    const StreamAnswer& streams = answer.data.streams;
    const std::string mirror = streams.mirror ? streams.videoUrl : std::string();
    if (mirror.empty()) {
        constexpr const char* kNoMirror = "未获取到有效的视频镜像地址，无法播放";
        logger_.WriteLog(kNoMirror, LogLevel::Error);
        dialogs_.Message(kNoMirror, kCaption, DialogIcon::Information);
        return;
    }

    // Read again: the setting may have changed while the service answered.
    if (BrowserMode()) {
        logger_.WriteLog("正在调起浏览器...", LogLevel::Info);
        dialogs_.OpenInBrowser(PlayerPageAddress(settings_.playerPage, mirror, video.avid));
        return;
    }
    RunPlayer(mirror, stop);
}

void OnlinePlayback::RunPlayer(const std::string& mirror, const std::stop_token& stop) {
    ProcessCommand command;
    command.program = FindProgram("ffplay", settings_.programFolder);
    command.args = PlayerArguments(mirror);
    command.workingDirectory = settings_.programFolder;
    logger_.WriteLog("获取播放地址成功，正在启动播放器...", LogLevel::Info);

    // Its output goes to a file, not a pipe: the player outlives our reading when the program
    // closes, and must not die of it. Without the file it still plays, only unexplained.
    const std::unique_ptr<OutputFile> output = OutputFile::Create();
    if (output) command.outputFile = output->Descriptor();
    std::unique_ptr<ChildProcess> player;
    if (!command.program.empty()) player = ChildProcess::Start(command);
    if (!player) {
        logger_.WriteLog("播放器启动失败", LogLevel::Error);
        dialogs_.Message("启动 FFPlay 失败", kCaption, DialogIcon::Warning);
        return;
    }
    // The player belongs to the user once started; a stop only ends our wait for it.
    PlayerOutput said;
    std::optional<int> exitCode;
    while (!(exitCode = player->WaitFor(std::chrono::milliseconds(250)))) {
        if (output) said.Add(output->TakeNew());
        if (stop.stop_requested()) return;
    }
    if (output) said.Add(output->TakeNew());
    if (const std::optional<std::string> failure = said.Failure(*exitCode))
        logger_.WriteLog(*failure, LogLevel::Error);
    logger_.WriteLog("播放器已退出", LogLevel::Info);
}

}  // namespace ferrodot
