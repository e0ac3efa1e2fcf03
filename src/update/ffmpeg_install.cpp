/*
 * Turns a missing ffmpeg into one of three outcomes. An empty digest ends the matter with a hint
 * on installing it by hand; otherwise the user is asked, and only a Yes reaches the updater, whose
 * result becomes Installed or Failed.
 */
#include "update/ffmpeg_install.h"

#include "app/dialogs.h"
#include "app/logger.h"
#include "update/component_updater.h"

namespace ferrodot {

FfmpegInstall InstallFfmpeg(ComponentUpdater& updater, Dialogs& dialogs, Logger& logger,
                            const ComponentSource& source) {
    constexpr const char* kCaption = "运行环境检查";
    if (source.md5.empty()) {
        // Without a digest to check it against, a downloaded program cannot be trusted.
        logger.WriteLog("未找到 FFmpeg，此版本不提供 FFmpeg 的下载", LogLevel::Error);
        dialogs.Message(
            "未找到 FFmpeg。FFmpeg 为运行本程序的必要组件，请先用系统的软件包管理器安装 "
            "FFmpeg（例如：sudo apt install ffmpeg），然后重新启动本程序。",
            kCaption, DialogIcon::Warning);
        return FfmpegInstall::Declined;
    }
    const DialogAnswer answer = dialogs.Message(
        "FFmpeg 为运行本程序的必要组件，为保证程序正常运行，将开始下载 FFmpeg "
        "二进制文件，是否继续？",
        kCaption, DialogIcon::Question, DialogButtons::YesNo);
    if (answer != DialogAnswer::Yes) return FfmpegInstall::Declined;
    // The digest is not empty here, so the updater does not skip its check. It has also shown its
    // own failures, so none is reported again.
    return updater.DownloadComponent("ffmpeg", source.address, source.md5)
               ? FfmpegInstall::Installed
               : FfmpegInstall::Failed;
}

}  // namespace ferrodot
