// The real program, built without a default endpoint, keeps a subscribed season up to date
// unattended through the parsing service it runs itself, against a fake of the video site.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "app/settings_store.h"
#include "autotask/auto_task.h"
#include "build_settings.h"
#include "os/process.h"
#include "support/fake_http_server.h"
#include "support/fake_video_site.h"
#include "support/generated_media.h"
#include "support/raw_tcp_server.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// A portable copy of the program in `dir` with one subscribed season (77) and the site's web
// API at `siteApi`, started for an unattended run.
ProcessCommand UnattendedRun(const test::TempDir& dir, const std::string& siteApi) {
    const char* binaryDir = std::getenv("FERRODOT_TEST_BINARY_DIR");
    const std::string program = dir / "ferrodot";
    fs::copy_file(fs::path(binaryDir != nullptr ? binaryDir : ".") / "src" / "ferrodot", program);
    for (const char* folder : {"home", "run", "videos"}) fs::create_directories(dir / folder);
    chmod((dir / "run").c_str(), 0700);
    test::WriteFile(dir / "ferrodotList.txt", AutoTaskLine({"测试番剧", "77", 0}));
    SettingsStore ini(dir / "ferrodot.ini");
    ini.WriteIni("下载", "目录", dir / "videos");
    ini.WriteIni("界面", "加载皮肤", "假");

    ProcessCommand command;
    command.program = program;
    command.args = {"ferrodot", "-a", "-e"};
    command.workingDirectory = dir.path();
    command.captureOutput = true;
    command.extraEnvironment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir / "home",
                                "XDG_CONFIG_HOME=" + dir / "home/.config",
                                "XDG_RUNTIME_DIR=" + dir / "run", "FERRODOT_SITE_API=" + siteApi};
    return command;
}

class BuiltInServiceRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::string_view(build::kDefaultEndpoint).empty())
            GTEST_SKIP() << "this build names a default endpoint";
        ASSERT_NE(std::getenv("FERRODOT_TEST_BINARY_DIR"), nullptr);
    }
};

TEST_F(BuiltInServiceRunTest, ASubscribedSeasonIsDownloadedThroughTheProgramsOwnService) {
    test::FakeHttpServer cdn;
    cdn.ServeFolder("/media/", test::SharedMedia().folder);
    test::FakeVideoSite site;
    site.AddSeason({77,
                    770,
                    "测试番剧",
                    2,
                    {{701, 801, "BV1aa411c7aa", 901, "1", "出发", ""},
                     {702, 802, "BV1aa411c7ab", 902, "2", "归来", ""}}});
    for (std::int64_t cid : {901, 902}) {
        test::FakeStreams streams;
        streams.video.push_back({80, 7, 1000, cdn.BaseUrl() + "/media/video.m4s", false});
        streams.audio.push_back({30280, 0, 192000, cdn.BaseUrl() + "/media/audio.m4s", false});
        site.SetStreams(cid, streams);
    }

    test::TempDir dir;
    const ProcessCommand command = UnattendedRun(dir, site.BaseUrl());
    auto child = ChildProcess::Start(command);
    ASSERT_TRUE(child);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!child->WaitFor(std::chrono::milliseconds(0))) {
        if (std::chrono::steady_clock::now() > deadline) child->Kill();
        output += child->ReadOutput(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(child->Wait(), 0) << output;

    for (const char* name : {"第1话 出发.mp4", "第2话 归来.mp4"})
        EXPECT_EQ(test::StreamTypes(dir / "videos/测试番剧/" + name), "video,audio") << name;
    // One listing for the whole run, however many streams it downloaded.
    EXPECT_EQ(site.RequestsTo("/pgc/view/web/season").size(), 1u);
}

// Ending the program while its service waits for the site does not wait for the site.
TEST_F(BuiltInServiceRunTest, ATerminationEndsTheProgramAtOnceWhileItsServiceWaitsForTheSite) {
    std::atomic<bool> asked = false;
    std::atomic<bool> released = false;
    test::RawTcpServer stalledSite([&](int socket) {
        test::ReadHttpRequest(socket);
        asked = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    test::TempDir dir;
    auto child = ChildProcess::Start(
        UnattendedRun(dir, "http://127.0.0.1:" + std::to_string(stalledSite.port())));
    ASSERT_TRUE(child);
    std::string output;
    for (int i = 0; i < 600 && !asked && child->IsAlive(); ++i)
        output += child->ReadOutput(std::chrono::milliseconds(50));
    ASSERT_TRUE(asked) << output;

    ::kill(child->Pid(), SIGTERM);
    // The site request's own time-out is 15 s.
    const std::optional<int> code = child->WaitFor(std::chrono::seconds(10));
    released = true;
    if (!code) child->Kill();
    ASSERT_TRUE(code) << "the program waited for the site";
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace ferrodot
