// The real program, built without a default endpoint, keeps a subscribed favourites folder up to
// date unattended through the parsing service it runs itself, against a fake of the video site:
// the first run downloads every video, the second only the one added since.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_store.h"
#include "autotask/auto_task.h"
#include "build_settings.h"
#include "net/text_encoding.h"
#include "os/process.h"
#include "site/bv_id.h"
#include "support/fake_http_server.h"
#include "support/fake_video_lists.h"
#include "support/fake_video_site.h"
#include "support/generated_media.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// The fid must stay the number used in "fav:345" in SetUp and in the SetFavourites calls: the task
// line, the page address and the fake's folder all have to mean the same list.
constexpr const char* kFolderPage = "https://space.bilibili.com/9/favlist?fid=345";

// Derives the bvid from the aid, so a test names a video by its aid alone and can work out the
// query expected for it with the same AvToBv.
test::FakeListVideo Video(std::int64_t aid, const std::string& title,
                          std::vector<test::FakeVideoPage> pages) {
    return {aid, site::AvToBv(aid), title, std::move(pages)};
}

class BuiltInListRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running too.
        if (!std::string_view(build::kDefaultEndpoint).empty())
            GTEST_SKIP() << "this build names a default endpoint";
        const char* binaryDir = std::getenv("FERRODOT_TEST_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr);
        cdn.ServeFolder("/media/", test::SharedMedia().folder);
        // These are the parts of the videos that are meant to download: 5001 and 5002 of the
        // two-part one, 6001 of the single one, 7001 of the one added later. They share one pair
        // of media files, as only the stream types are checked. A new video in the test needs its
        // cid here.
        for (std::int64_t cid : {5001, 5002, 6001, 7001}) {
            test::FakeStreams streams;
            streams.video.push_back({80, 7, 1000, cdn.BaseUrl() + "/media/video.m4s", false});
            streams.audio.push_back({30280, 0, 192000, cdn.BaseUrl() + "/media/audio.m4s", false});
            site.SetStreams(cid, streams);
        }
        // The copy sits beside the list and settings files written below, in a folder of its own
        // for each test.
        fs::copy_file(fs::path(binaryDir) / "src" / "ferrodot", program);
        for (const char* folder : {"home", "run", "videos"}) fs::create_directories(dir / folder);
        // The XDG specification wants the runtime folder open to its owner alone, which the umask
        // by itself does not ensure.
        chmod((dir / "run").c_str(), 0700);
        test::WriteFile(dir / "ferrodotList.txt",
                        AutoTaskLine({"我的收藏", "fav:345", 0, kFolderPage}));
        SettingsStore ini(dir / "ferrodot.ini");
        ini.WriteIni("下载", "目录", dir / "videos");
        ini.WriteIni("界面", "加载皮肤", "假");
    }

    // One unattended start; the log it wrote.
    std::string RunUnattended() {
        ProcessCommand command;
        command.program = program;
        command.args = {"ferrodot", "-a", "-e"};
        command.workingDirectory = dir.path();
        command.captureOutput = true;
        // The home and XDG folders lie inside the temporary one, so the settings of whoever runs
        // the tests stay out of it. The offscreen platform lets Qt start without a display.
        command.extraEnvironment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir / "home",
                                    "XDG_CONFIG_HOME=" + dir / "home/.config",
                                    "XDG_RUNTIME_DIR=" + dir / "run",
                                    "FERRODOT_SITE_API=" + site.BaseUrl()};
        auto child = ChildProcess::Start(command);
        // EXPECT and a plain return, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(child);
        if (!child) return {};
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        // Reading between the polls keeps the child from blocking on a full pipe. After the
        // deadline it is killed, but the loop goes on until its end is seen, so the output read so
        // far appears in the failure below.
        while (!child->WaitFor(std::chrono::milliseconds(0))) {
            if (std::chrono::steady_clock::now() > deadline) child->Kill();
            output += child->ReadOutput(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(child->Wait(), 0) << output;
        std::vector<fs::path> logs;
        for (const auto& entry : fs::directory_iterator(dir / "logs")) logs.push_back(entry.path());
        // Directory order is unspecified, and the second run finds the first one's log still
        // there; sorted by write time, the last is the newest.
        std::sort(logs.begin(), logs.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        return logs.empty() ? "" : LocalToUtf8(test::ReadFile(logs.back().string()));
    }

    // Other text may stand between the lines. Each search starts behind the previous hit: a
    // 20-byte line found at 100 makes the next start at 120. A missing line leaves the start where
    // it was, so the later ones are still checked.
    static void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
        std::size_t from = 0;
        for (const std::string& line : lines) {
            const std::size_t at = log.find(line, from);
            EXPECT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << log;
            if (at != std::string::npos) from = at + line.size();
        }
    }

    test::FakeHttpServer cdn;
    test::FakeVideoSite site;
    // Built on `site`, so it must be declared after it.
    test::FakeVideoLists lists{site};
    // Both runs of a test share this folder; what the first leaves here is how the second knows
    // what it already has. `program` is built from it and has to follow it.
    test::TempDir dir;
    std::string program = dir / "ferrodot";
};

TEST_F(BuiltInListRunTest, TheSecondRunQueuesOnlyTheVideoAddedSince) {
    const test::FakeListVideo first = Video(170001, "两集的视频", {{5001, "上集"}, {5002, "下集"}});
    const test::FakeListVideo second = Video(170002, "一集的视频", {{6001, "一集的视频"}});
    test::FakeListVideo gone = Video(170003, "已删除", {{6501, "x"}});
    // Still listed in the folder, but neither queued nor counted among the skipped videos; its cid
    // 6501 has no streams.
    gone.gone = true;
    lists.SetFavourites(345, "测试收藏夹", {second, gone, first});

    const std::string firstLog = RunUnattended();
    // The queue follows the folder's order, in which the single video comes before the two-part
    // one.
    ExpectInOrder(firstLog, {"INFO] 任务 [ID:1] 《我的收藏》(fav:345): 开始解析",
                             "INFO] “一集的视频” 已加入队列", "INFO] “两集的视频 上集” 已加入队列",
                             "INFO] “两集的视频 下集” 已加入队列", "INFO] 自动任务结束"});
    // The list shows the two-part video as two rows; the run still asks for it once.
    EXPECT_EQ(firstLog.find("加入队列失败"), std::string::npos) << firstLog;
    // The subfolder carries the favourites folder's title, not the task's name 我的收藏.
    const std::string folder = dir / "videos/测试收藏夹/";
    for (const char* name : {"一集的视频.mp4", "两集的视频 上集.mp4", "两集的视频 下集.mp4"})
        EXPECT_EQ(test::StreamTypes(folder + name), "video,audio") << name;

    // A video is added in front, as the site lists the newest first; one is renamed.
    test::FakeListVideo renamed = second;
    // Only the title changes; the aid stays, so a run that recognised videos by title would
    // download this one again.
    renamed.title = "改了名字的视频";
    const test::FakeListVideo added = Video(170004, "新视频", {{7001, "新视频"}});
    lists.SetFavourites(345, "测试收藏夹", {added, renamed, gone, first});
    // Leaves only the second run's requests for the check of `asked` below.
    site.server().ClearRequests();

    const std::string secondLog = RunUnattended();
    // Three files exist by now, but the count is by video: the two-part one and the renamed one
    // make 2.
    ExpectInOrder(
        secondLog,
        {"INFO] 任务 [ID:1] 《我的收藏》(fav:345): 开始解析", "INFO] “新视频” 已加入队列",
         "INFO] 任务 [ID:1] 《我的收藏》(fav:345): 已跳过 2 个下载过的视频", "INFO] 自动任务结束"});
    EXPECT_EQ(secondLog.find("改了名字的视频"), std::string::npos) << secondLog;
    EXPECT_EQ(test::StreamTypes(folder + "新视频.mp4"), "video,audio");
    // The renamed video was not asked for: only the two-part one, whose parts the list shows
    // as rows, and the new one.
    std::vector<std::string> asked;
    for (const auto& view : site.RequestsTo("/x/web-interface/view")) asked.push_back(view.query);
    // unique drops only neighbours that are equal, hence the sort. What matters is which videos
    // were asked for, not how often, and the expected list has to be in string order as well.
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"bvid=" + site::AvToBv(170001),
                                               "bvid=" + site::AvToBv(170004)}));
}

}  // namespace
}  // namespace ferrodot
