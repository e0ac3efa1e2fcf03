// Starts the real program with -a -e in a program folder of its own and lets it work unattended:
// the season request, real wget downloads and ffmpeg joins, the automatic exit, and on a second
// start the removal of the season that is now complete on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/settings_store.h"
#include "autotask/auto_task.h"
#include "fake_season_service.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "os/process.h"
#include "support/fake_parsing_service.h"
#include "support/generated_media.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Bounds each child's run in Start, and separately the wait for a restarted program to end.
constexpr auto kRunLimit = std::chrono::minutes(3);

struct Finished {
    // Stays -1 when the child could not be started, so a check for exit code 0 fails then as well.
    int exitCode = -1;
    std::string output;  // stdout and stderr, for the failure message
};

// Gives each test a program folder of its own, with the executable, its settings and its task
// list, and a fake parsing service to talk to. Start runs the program there; the other helpers
// examine what it left behind.
class UnattendedRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* binaryDir = std::getenv("FERRODOT_TEST_BINARY_DIR");
        // A fatal failure in SetUp keeps the test body from running, so nothing goes on without
        // the built program.
        ASSERT_NE(binaryDir, nullptr);
        // A copy, not a link: the program folder is where the executable itself lies.
        fs::copy_file(fs::path(binaryDir) / "src" / "ferrodot", program);
        for (const std::string& folder : {home, runtime, save}) fs::create_directories(folder);
        // This folder becomes XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
        chmod(runtime.c_str(), 0700);

        service.AddSeason(season);
        // Serves real media, so that wget has something to fetch and ffmpeg two streams to join.
        // Any "dash" value other than "video" gets the audio file.
        parsing.Answer("auto_url_direct", [](const test::ServiceRequest& request) {
            const auto& media = test::SharedMedia();
            const bool video = request.Param("dash") == "video";
            return test::FakeResponse{200, ReadFile(video ? media.video : media.audio),
                                      "application/octet-stream"};
        });

        // Points the program at the fake service. The list is stored as Base64 over text in the
        // local encoding, so the conversion has to come before the encoding.
        WriteFile(dir / "apiList.txt", Base64Encode(Utf8ToLocal(parsing.Endpoint() + "\r\n")));
        WriteFile(dir / "ferrodotList.txt", AutoTaskLine({season.title, season.seasonId, 1}));
        SettingsStore ini(dir / "ferrodot.ini");
        // Keeps the downloads inside the temporary folder. The full-table test overwrites this key
        // to make its tasks fail.
        ini.WriteIni("下载", "目录", save);
        ini.WriteIni("解析", "当前接口", "1");
        // Turns on the removal of finished seasons, which the second start of the first test
        // depends on.
        ini.WriteIni("自动任务", "番剧完结移除自动任务", "真");
        ini.WriteIni("界面", "加载皮肤", "假");
    }

    // `capture` off leaves the output to the test's own: a program that the child starts
    // and that outlives it then has somewhere to write.
    Finished Start(const std::vector<std::string>& switches, bool capture = true) {
        ProcessCommand command;
        command.program = program;
        // The first argument is the program's own name, as in argv[0]; the switches follow it.
        command.args = {"ferrodot"};
        command.args.insert(command.args.end(), switches.begin(), switches.end());
        command.workingDirectory = dir.path();
        command.captureOutput = capture;
        // The offscreen platform lets Qt run without a display. Home and the XDG folders lead into
        // the temporary folder, so the user's own configuration neither affects the run nor is
        // changed by it.
        command.extraEnvironment = {"QT_QPA_PLATFORM=offscreen",
                                    "HOME=" + home,
                                    "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_DATA_HOME=" + home + "/.local/share",
                                    "XDG_CACHE_HOME=" + home + "/.cache",
                                    "XDG_RUNTIME_DIR=" + runtime};
        auto child = ChildProcess::Start(command);
        if (!child) return {};
        Finished finished;
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        // Reads while the child is running: a captured child that fills its pipe would otherwise
        // block and never exit.
        while (!child->WaitFor(std::chrono::milliseconds(0))) {
            if (std::chrono::steady_clock::now() > deadline) {
                child->Kill();
                finished.output += "\n[killed: no exit within the limit]";
                break;
            }
            finished.output += child->ReadOutput(std::chrono::milliseconds(200));
        }
        // Output written just before the exit can still be in the pipe, so it is read until a read
        // brings nothing.
        for (std::string rest; !(rest = child->ReadOutput(std::chrono::milliseconds(0))).empty();)
            finished.output += rest;
        finished.exitCode = child->Wait();
        return finished;
    }

    // The logs of every start so far, oldest first, as UTF-8.
    std::vector<std::string> Logs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "logs"))
            names.push_back(entry.path().string());
        // Directory iteration has no defined order, so the time of the last write decides which
        // log is older.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        std::vector<std::string> logs;
        // Converted to UTF-8 so that the Chinese literals in the tests can match.
        for (const std::string& name : names) logs.push_back(LocalToUtf8(ReadFile(name)));
        return logs;
    }
    // The log of the latest start.
    std::string LatestLog() const {
        const std::vector<std::string> logs = Logs();
        return logs.empty() ? "" : logs.back();
    }

    // Whether any process runs this test's copy of the program.
    bool ProgramRuns() const {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code error;
            // Entries that are no process, or whose link cannot be read, set the error code and
            // give an empty path, which does not match. The program path lies in this test's
            // temporary folder, so copies elsewhere do not count.
            if (fs::read_symlink(entry.path() / "exe", error).string() == program) return true;
        }
        return false;
    }

    // The lines have to appear in this order, but others may stand between them. Each search
    // starts behind the last match; a missing line is reported and leaves the position as it was,
    // so the remaining lines are still checked.
    static void ExpectLines(const std::string& log, const std::vector<std::string>& lines) {
        std::size_t from = 0;
        for (const std::string& line : lines) {
            const std::size_t at = log.find(line, from);
            EXPECT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << log;
            if (at != std::string::npos) from = at + line.size();
        }
    }

    // The order of the members matters: the paths are built from dir, and service takes a
    // reference to parsing.
    TempDir dir;
    std::string program = dir / "ferrodot";
    std::string home = dir / "home";
    std::string runtime = dir / "run";
    std::string save = dir / "videos";
    test::FakeParsingService parsing;
    test::FakeSeasonService service{parsing};
    // The number of videos equals the total, 2 and 2, and the second start is expected to report
    // the season as finished.
    test::FakeSeason season{"77", "测试番剧", 2, 2, {{"第1话", "701"}, {"第2话", "702"}}};
};

TEST_F(UnattendedRunTest, DownloadsTheNewEpisodesExitsAndLaterRemovesTheFinishedSeason) {
    const Finished first = Start({"-e", "-a"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string folder = save + "/测试番剧";
    for (const char* name : {"第1话.mp4", "第2话.mp4"}) {
        // Both streams in one file show that the join took place, not just the downloads.
        EXPECT_EQ(test::StreamTypes(folder + "/" + name), "video,audio") << name;
    }
    for (const char* leftover : {"701.video.m4s", "701.audio.m4s", "702.tmp.mp4"}) {
        EXPECT_FALSE(fs::exists(folder + "/" + leftover)) << leftover;
    }
    ExpectLines(LatestLog(),
                {"INFO] 开始运行自动任务...", "INFO] 任务 [ID:1] 《测试番剧》(77): 开始解析",
                 "INFO] [P:1]“第1话” 已加入队列", "INFO] [P:2]“第2话” 已加入队列",
                 "INFO] 自动任务结束", "INFO] 自动任务已完成，程序将自动退出", "INFO] 程序退出"});
    // The first run downloads the episodes but leaves the task in the list; it is removed by the
    // run that finds them all in the download record.
    EXPECT_EQ(ReadFile(dir / "ferrodotList.txt"), AutoTaskLine({season.title, season.seasonId, 1}));

    // Cleared so that the check at the end sees the second start's requests alone.
    parsing.ClearRequests();
    const Finished second = Start({"-a", "-e"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    ExpectLines(LatestLog(),
                {"INFO] [P:1]“第1话” 已在下载记录中，跳过(CID:701)",
                 "INFO] [P:2]“第2话” 已在下载记录中，跳过(CID:702)",
                 "INFO] 该番剧已完结，将在稍后移除自动任务", "INFO] 正在读取任务列表...",
                 "INFO] 自动任务结束", "INFO] 自动任务已完成，程序将自动退出"});
    EXPECT_EQ(ReadFile(dir / "ferrodotList.txt"), "");
    // Episodes in the download record must not be fetched again.
    for (const auto& request : parsing.Requests()) EXPECT_NE(request.kind, "auto_url_direct");
}

TEST_F(UnattendedRunTest, AFullTableRestartsTheProgramWhichKeepsAutoExitAndEnds) {
    // 101 new episodes fill the table; each task fails at once (its folder cannot be made), so
    // the table is soon worked off. The restarted program finds nothing new and ends by itself.
    std::vector<test::FakeEpisode> episodes;
    for (int i = 1; i <= 101; ++i)
        episodes.push_back({"第" + std::to_string(i) + "话", std::to_string(1000 + i)});
    const std::string full = test::SeasonAnswer({"77", "长番", 101, 101, episodes});
    const std::string none = test::SeasonAnswer({"77", "长番", 0, 101, {}});
    // Atomic because the handler may run on another thread than the test's.
    std::atomic<int> asks = 0;
    parsing.Answer("auto", [&](const test::ServiceRequest&) {
        // Only the first request gets the 101 episodes. The restarted program gets an empty list,
        // as it would otherwise fill the table again.
        return test::FakeResponse{200, ++asks == 1 ? full : none, "application/json"};
    });
    // A regular file with this name makes it impossible to create the folder "blocked/videos"
    // beneath it.
    WriteFile(dir / "blocked", "");
    SettingsStore(dir / "ferrodot.ini").WriteIni("下载", "目录", dir / "blocked/videos");

    const Finished first = Start({"-a", "-e"}, /*capture=*/false);
    ASSERT_EQ(first.exitCode, 0);
    // The restarted program is not a child of this test and cannot be waited for through
    // ChildProcess, so the process list is polled.
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (ProgramRuns() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ProgramRuns()) << "the restarted program did not end";

    // One request from each of the two processes.
    EXPECT_EQ(asks, 2) << "the restarted program ran the auto tasks";
    const std::vector<std::string> logs = Logs();
    // Each start writes one log. This has to be fatal, since both logs are accessed by index
    // below.
    ASSERT_EQ(logs.size(), 2u);
    ExpectLines(logs[0], {"WARN] 队列已满，程序将在队列任务完成后自动重启",
                          "INFO] 任务队列已满且所有任务完成，程序将自动重启", "INFO] 程序退出"});
    // A full table has to lead to the restart instead of the automatic exit, so the exit message
    // may appear only in the second log.
    EXPECT_EQ(logs[0].find("自动任务已完成，程序将自动退出"), std::string::npos) << logs[0];
    ExpectLines(
        logs[1],
        {"INFO] 开始运行自动任务...", "INFO] 未获取到有效分集数据，可能番剧处于预告阶段，跳过...",
         "INFO] 自动任务结束", "INFO] 自动任务已完成，程序将自动退出", "INFO] 程序退出"});
}

}  // namespace
}  // namespace ferrodot
