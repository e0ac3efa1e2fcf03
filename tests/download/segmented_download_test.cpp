// Downloads over several connections per file with the real aria2c, and what every downloader
// must do whichever it is: keep addresses out of the process list and give up on a dead server.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "os/file_ops.h"
#include "os/process.h"
#include "support/raw_tcp_server.h"
#include "support/scoped_env.h"
#include "worker_fixture.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::WriteFile;

// Searching from position 0 with rfind matches only a prefix, so the seconds that follow may vary
// from run to run.
bool IsDone(const std::string& status) {
    return status.rfind("已完成（耗时 ", 0) == 0;
}

class SegmentedDownloadTest : public test::WorkerFixture {
  protected:
    // A skip in SetUp keeps the test body from running, so without aria2c the whole fixture is
    // passed over, including the tests that also exercise wget.
    void SetUp() override {
        if (FindProgram("aria2c", "").empty()) GTEST_SKIP() << "aria2c is not installed";
    }
    void SetConnections(int n) {
        ASSERT_TRUE(settings.WriteIni("下载", "分段连接数", std::to_string(n)));
    }
    // Serves `body` with ranges at about 0.8 MB/s per connection and counts the bytes sent.
    void ServeThrottled(const std::string& path, const std::string& body) {
        // The body is captured by reference here and in the provider, so the caller's string must
        // outlive every request for this path.
        server.OnRaw("GET", path, [this, &body](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                body.size(), "application/octet-stream",
                [this, &body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // 16384 bytes every 20 ms is 819200 bytes a second: 16 MiB takes about 20
                    // seconds over one connection and about 5 over four, which leaves time to stop
                    // a task half-way.
                    std::this_thread::sleep_for(20ms);
                    const std::size_t n = std::min<std::size_t>(length, 16384);
                    sent += n;
                    // Returning false ends the response, so a connection whose client was stopped
                    // does not go on being fed.
                    return sink.is_writable() && sink.write(body.data() + offset, n);
                });
        });
    }

    // Atomic because the server may run the providers of several connections at once while the
    // test reads the count.
    std::atomic<std::size_t> sent{0};
};

TEST_F(SegmentedDownloadTest, StreamTaskJoinsAndLeavesNoControlFiles) {
    SetConnections(8);
    const std::string last = RunStreamTask("7001", "分段 下载");
    ASSERT_TRUE(IsDone(last)) << last;
    EXPECT_TRUE(FileSize(Saved("分段 下载.mp4")).has_value());
    for (const char* gone :
         {"7001.video.m4s", "7001.audio.m4s", "7001.video.m4s.aria2", "7001.audio.m4s.aria2"}) {
        EXPECT_FALSE(FileSize(Saved(gone)).has_value()) << gone;
    }
    bool progressShown = false;
    // Progress is a passing status that the final one replaces, so it has to be looked for in the
    // row's history.
    for (const std::string& s : list.History(1)) progressShown |= s.rfind("下载中(V:", 0) == 0;
    EXPECT_TRUE(progressShown);
    for (const auto& request : server.Requests()) {
        if (request.path.rfind("/media/", 0) != 0) continue;
        EXPECT_EQ(request.Header("User-Agent"), kDownloadUserAgent);
        EXPECT_EQ(request.Header("Referer"), "https://site/");
    }
}

// Stops a task half-way, then adds the same episode again. The cid is the same in both, so the
// second task finds the first one's partial file and control file under the same names.
TEST_F(SegmentedDownloadTest, StoppedTaskLeavesAFileThatTheNextTaskResumes) {
    SetConnections(4);
    std::string body(16 << 20, '\0');
    // The pattern repeats every 251 bytes, a prime, so it never lines up with power-of-two pieces:
    // data misplaced by 16384 bytes would be 69 steps off in the pattern and fail the comparison.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 % 251);
    ServeThrottled("/slow/m.mp4", body);
    const std::string url = server.BaseUrl() + "/slow/m.mp4";
    table->AddTask(
        {.videoUrl = url, .episodeTitle = "续传", .title = "作品", .cid = "7100", .mirror = true});
    table->StartNext();
    // Long enough for aria2c to have saved its control file with some pieces done.
    const auto began = std::chrono::steady_clock::now();
    // Goes on waiting until both hold: 2.5 seconds have passed and the control file exists. The
    // 30-second assertion keeps a missing control file from hanging the test.
    while (std::chrono::steady_clock::now() - began < 2500ms ||
           !FileSize(Saved("7100.mirror.mp4.aria2"))) {
        ASSERT_LT(std::chrono::steady_clock::now() - began, 30s) << list.Status(1);
        std::this_thread::sleep_for(50ms);
    }
    table->StopTask(1);
    ASSERT_EQ(list.Status(1), "已终止");
    // Reading and resetting in one step keeps the first task's count and lets the checks below
    // count the second task alone.
    const std::size_t first = sent.exchange(0);
    ASSERT_LT(first, body.size()) << "the first task was stopped half-way";

    // The next task for the episode fetches only what is missing and ends with the whole file
    // (its content is no media, so the join fails and leaves the file for the check).
    table->AddTask(
        {.videoUrl = url, .episodeTitle = "续传", .title = "作品", .cid = "7100", .mirror = true});
    EXPECT_EQ(StartAndWait(2), "合并视频失败");
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 16 MiB strings on a mismatch.
    EXPECT_TRUE(ReadFile(Saved("7100.mirror.mp4")) == body) << "a resumed file has no gaps";
    EXPECT_GT(sent.load(), 0u);
    // The second task must be spared at least 2 MiB, so it may send less than 14680064 of the
    // 16777216 bytes.
    EXPECT_LT(sent.load(), body.size() - (2 << 20))
        << "first task sent " << first << " bytes; the second sent " << sent.load();
}

TEST_F(SegmentedDownloadTest, WithoutAria2cTheStreamsGoThroughWgetAndTheLogSaysSoOnce) {
    for (const char* name : {"wget", "ffmpeg"}) {
        // The real programs are looked up before PATH is replaced below. Only wget and ffmpeg are
        // linked, which leaves aria2c nowhere to be found.
        const std::string real = FindProgram(name, "");
        ASSERT_EQ(::symlink(real.c_str(), (program / name).c_str()), 0);
    }
    test::TempDir empty;
    test::ScopedEnv path("PATH", empty.path());
    SetConnections(4);
    EXPECT_TRUE(IsDone(RunStreamTask("7201", "一")));
    EXPECT_TRUE(IsDone(RunStreamTask("7202", "二")));
    const auto messages = log.Messages();
    // Two tasks fell back to wget, so a warning per task would make this 2.
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), "WARN] 未找到 aria2c，分段下载改用 wget"), 1);
}

TEST_F(SegmentedDownloadTest, AddressesWithTheCookieNeverShowInAnyChildsArguments) {
    // Each program is a stand-in that notes its arguments and runs the real one.
    for (const char* name : {"wget", "aria2c", "ffmpeg"}) {
        const std::string real = FindProgram(name, "");
        // The script appends its own path and arguments to one shared file. Using exec keeps the
        // process id, so a signal meant for the child reaches the real program, and "$@" passes
        // the arguments on unchanged.
        WriteFile(program / name, "#!/bin/sh\nprintf '%s\\n' \"$0 $*\" >> '" + (program / "argv") +
                                      "'\nexec '" + real + "' \"$@\"\n");
        ::chmod((program / name).c_str(), 0755);
    }
    const std::string cookie = "?SESSDATA=cookie-secret-42";
    // Between them the two connection counts must bring both downloaders into play, which the
    // search for program names below confirms.
    for (int connections : {1, 4}) {
        SetConnections(connections);
        const std::string cid = "73" + std::to_string(connections);
        const std::string last = RunTask({.videoUrl = MediaUrl("video.m4s") + cookie,
                                          .audioUrl = MediaUrl("audio.m4s") + cookie,
                                          .episodeTitle = cid,
                                          .title = "作品",
                                          .cid = cid});
        EXPECT_TRUE(IsDone(last)) << connections << ": " << last;
    }
    const std::string argv = ReadFile(program / "argv");
    // Checked first, because an empty log would also contain no cookie and the two checks after it
    // would prove nothing.
    for (const char* name : {"/wget ", "/aria2c ", "/ffmpeg "})
        EXPECT_NE(argv.find(name), std::string::npos) << name << " ran\n" << argv;
    EXPECT_EQ(argv.find("cookie-secret"), std::string::npos) << argv;
    EXPECT_EQ(argv.find("SESSDATA"), std::string::npos) << argv;
}

TEST_F(SegmentedDownloadTest, StalledServerEndsTheTaskWithItsFailureAfterTheTries) {
    // Declared before the server so that it outlives the handler, which reads it by reference.
    std::atomic<bool> release{false};
    test::RawTcpServer stalled([&](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(
            socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(100, 'x'));
        // The reply promises 1000000 bytes and sends 100, then the socket stays open without data.
        // The wait ends on release, or after 600 rounds of 50 ms, 30 seconds.
        for (int i = 0; i < 600 && !release; ++i) std::this_thread::sleep_for(50ms);
    });
    // One second of stall and two tries keep the test short; they are set before any task starts.
    env->tools.limits.stallSeconds = 1;
    env->tools.limits.tries = 2;
    const std::string url = "http://127.0.0.1:" + std::to_string(stalled.port()) + "/v.mp4";
    for (int connections : {1, 4}) {
        SetConnections(connections);
        const std::string cid = "74" + std::to_string(connections);
        EXPECT_EQ(RunTask({.videoUrl = url,
                           .episodeTitle = cid,
                           .title = "作品",
                           .cid = cid,
                           .mirror = true}),
                  "视频流下载失败")
            << connections;
    }
    release = true;
}

}  // namespace
}  // namespace ferrodot
