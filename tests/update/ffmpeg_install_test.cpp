/*
 * Drives InstallFfmpeg from the question to the file on disk, with a fake HTTP server as the
 * download source and recorded dialogs in place of the user. A test that reaches the question
 * queues the answer first, calls Install with an expected MD5, and then compares the outcome with
 * the dialogs, the requests made or the program folder.
 */
#include "update/ffmpeg_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/clock.h"
#include "app/logger.h"
#include "os/process.h"
#include "support/fake_http_server.h"
#include "support/log_lines.h"
#include "support/recording_dialogs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "update/component_updater.h"

namespace ferrodot {
namespace {

constexpr const char* kBuild = "component bytes v2\n";
// Has to be the MD5 of exactly the bytes in kBuild, newline included. Changing one without the
// other turns the accepted download into a checksum failure.
constexpr const char* kBuildMd5 = "2ddef5226d4197922a9e1a73859f772a";
const std::string kQuestion =
    "FFmpeg 为运行本程序的必要组件，为保证程序正常运行，将开始下载 FFmpeg 二进制文件，是否继续？";

// PATH holds wget and nothing else.
class FfmpegInstallTest : public ::testing::Test {
  protected:
    FfmpegInstallTest() {
        logger.SetSink(&log);
        server.On("GET", "/c/ffmpeg", test::FakeResponse{200, kBuild, "application/octet-stream"});
        std::filesystem::create_symlink(wget, bin / "wget");
    }

    FfmpegInstall Install(const std::string& md5) {
        return InstallFfmpeg(updater, dialogs, logger,
                             ComponentSource{server.BaseUrl() + "/c/ffmpeg", md5});
    }

    // Has to stay above path: members are initialised in order, so wget is looked up while the
    // real PATH is still in place. Further down, the search would meet only the still empty bin
    // folder.
    std::string wget = FindProgram("wget", "");
    test::TempDir folder;
    test::TempDir bin;
    test::TempDir tmp;
    test::ScopedEnv path{"PATH", bin.path()};
    test::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    // Keeps a proxy set in the environment from taking the requests meant for the local server.
    test::ScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
    test::FakeHttpServer server;
    SystemClock clock;
    Logger logger{clock};
    test::LogLines log;
    test::RecordingDialogs dialogs;
    ComponentUpdater updater{folder.path(), logger, dialogs};
};

TEST_F(FfmpegInstallTest, WithoutABuiltInDigestTheUserIsToldToInstallIt) {
    // An empty digest leads to no question and no request, just a message with an OK button, and
    // it counts as Declined.
    EXPECT_EQ(Install(""), FfmpegInstall::Declined);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_NE(dialogs.Last().text.find("软件包管理器"), std::string::npos);
    EXPECT_EQ(dialogs.Last().caption, "运行环境检查");
    EXPECT_EQ(dialogs.Last().buttons, DialogButtons::Ok);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(FfmpegInstallTest, DecliningEndsWithoutDownloading) {
    dialogs.QueueAnswer(DialogAnswer::No);
    EXPECT_EQ(Install(kBuildMd5), FfmpegInstall::Declined);
    EXPECT_EQ(dialogs.Last().text, kQuestion);
    EXPECT_EQ(dialogs.Last().caption, "运行环境检查");
    EXPECT_EQ(dialogs.Last().buttons, DialogButtons::YesNo);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(FfmpegInstallTest, AcceptingInstallsTheVerifiedDownload) {
    dialogs.QueueAnswer(DialogAnswer::Yes);
    EXPECT_EQ(Install(kBuildMd5), FfmpegInstall::Installed);
    EXPECT_EQ(test::ReadFile(folder / "ffmpeg"), kBuild);
    // PATH holds no ffmpeg here, so this lookup can only find the copy just installed.
    EXPECT_EQ(FindProgram("ffmpeg", folder.path()), folder / "ffmpeg");
    EXPECT_EQ(dialogs.Count(), 1u);
}

TEST_F(FfmpegInstallTest, ADownloadWithAnotherDigestEndsTheProgram) {
    dialogs.QueueAnswer(DialogAnswer::Yes);
    // The server still sends kBuild, so the check fails after the download, and nothing may be
    // left under the final name.
    EXPECT_EQ(Install("0123456789abcdef0123456789abcdef"), FfmpegInstall::Failed);
    EXPECT_EQ(dialogs.Last().text, "下载文件校验失败！");
    EXPECT_FALSE(std::filesystem::exists(folder / "ffmpeg"));
}

}  // namespace
}  // namespace ferrodot
