/*
 * Runs whole download tasks against a local HTTP server and checks the status texts, requests and
 * files they leave. A test first sets the server's answers and the options; RunTask and
 * RunStreamTask then give back the task's last status, while the tests that stop a task call
 * AddTask and StartNext themselves so that they can act while it runs. Rows are numbered from 1 in
 * the order tasks are added, retries included. Table, save folder and recorded requests last for
 * the whole test, so later row numbers and request counts build on earlier runs.
 */
#include "download/download_worker.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "download/download_commands.h"
#include "net/url_encoding.h"
#include "os/file_ops.h"
#include "support/generated_media.h"
#include "worker_fixture.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::WriteFile;

bool Exists(const std::string& path) {
    return FileSize(path).has_value();
}

bool Saw(const std::vector<std::string>& history, const std::string& prefix) {
    // Searching from position 0 backwards can match at the start alone, which makes rfind a prefix
    // test.
    return std::any_of(history.begin(), history.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

bool IsDone(const std::string& status) {
    // The rest of the text is the time taken, which differs from run to run, so only the beginning
    // is compared.
    return status.rfind("已完成（耗时 ", 0) == 0;
}

// Waits until no process has this PID any more (our children are reaped by the worker).
bool ProcessGone(int pid) {
    // Signal 0 sends nothing and just asks whether the PID exists. A process that has ended but is
    // not yet reaped still exists for this call, so ESRCH means it was reaped as well. The loop
    // gives up after 1000 waits of 10 ms, about 10 seconds.
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives entries in no fixed order; sorting by bytes lets the tests
    // compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kSrt = "1\r\n00:00:00,000 --> 00:00:01,500\r\n字幕\r\n";

class DownloadWorkerTest : public test::WorkerFixture {
  protected:
    // Serves `size` bytes slowly enough that a test can stop the download half-way.
    void ServeSlowly(const std::string& path, std::size_t size) {
        // The handler is called once per piece. At 1024 bytes every 20 ms a stream moves at no
        // more than about 50 KB a second.
        server.OnRaw("GET", path, [size](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                size, "application/octet-stream",
                [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(20ms);
                    const std::string chunk(1024, static_cast<char>('a' + offset % 26));
                    // Returning false ends the response, so the server thread does not go on
                    // sending after the downloader has been stopped.
                    return sink.is_writable() && sink.write(chunk.data(), chunk.size());
                });
        });
    }
};

// The service's answer to a stream request naming these addresses.
std::string StreamsAnswer(const std::string& video, const std::string& audio) {
    // The addresses go into the JSON text unescaped, so they must hold no quotes or backslashes.
    return R"({"code":200,"msg":"","data":{"title":"作品","dash":{"video":{"url":")" + video +
           R"("},"audio":{"url":")" + audio + R"("}},"subtitles":[]}})";
}

TEST_F(DownloadWorkerTest, AddressesThatRanOutAreAskedForAgainOnce) {
    // The CDN refuses addresses once they have run out.
    server.On("GET", "/old/video.m4s", test::FakeResponse{403, "expired"});
    server.On("GET", "/old/audio.m4s", test::FakeResponse{403, "expired"});
    server.On("POST", "/api",
              test::FakeResponse{200, StreamsAnswer(MediaUrl("video.m4s"), MediaUrl("audio.m4s")),
                                 "application/json"});
    // The source is what lets the worker ask the service for new addresses. Its fields come back
    // in the request body checked below: part 2 as p=2, quality 64 as qn=64, and no mirror wish as
    // mirror=0.
    const AddressSource source{.endpoint = server.BaseUrl() + "/api",
                               .link = "https://www.bilibili.com/video/BV17x411w7KC",
                               .part = 2,
                               .quality = 64,
                               .mirrorWish = false};
    const TaskRequest request{.videoUrl = server.BaseUrl() + "/old/video.m4s",
                              .audioUrl = server.BaseUrl() + "/old/audio.m4s",
                              .episodeTitle = "第2话",
                              .title = "作品",
                              .cid = "2002",
                              .source = source};
    const std::string last = RunTask(request);
    EXPECT_TRUE(IsDone(last)) << last;
    EXPECT_TRUE(log.Has("WARN] 下载地址已失效(HTTP 403)，重新获取下载地址：第2话"));
    // Collects the bodies of the requests for new addresses, leaving out the stream requests to
    // the same server. It reads the server's whole record, so the counts grow over the three
    // tasks.
    auto asked = [&] {
        std::vector<std::string> bodies;
        for (const auto& r : server.Requests()) {
            if (r.path == "/api") bodies.push_back(r.body);
        }
        return bodies;
    };
    // This must be an ASSERT: with no request recorded, the index in the next check would be out
    // of range.
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0],
              "do=auto&url=" + UrlEncode(source.link) +
                  "&p=2&qn=64&type=dash&clientkey=TestKey000000001&client=6.4&cookie=&mirror=0");

    // Fresh addresses that are refused as well end the task: it asks once only, and the row
    // keeps the status that refused it.
    server.On("POST", "/api",
              test::FakeResponse{200,
                                 StreamsAnswer(server.BaseUrl() + "/old/video.m4s",
                                               server.BaseUrl() + "/old/audio.m4s"),
                                 "application/json"});
    TaskRequest again = request;
    // A new id and title keep this run apart from the first one, whose finished file of the same
    // name would end the task before any download.
    again.cid = "2003";
    again.episodeTitle = "第2话 再下";
    // The codec and container asked for at queuing are asked for again.
    again.source.wishes = {"hevc", "mkv"};
    EXPECT_EQ(RunTask(again), "视频流下载失败");
    ASSERT_EQ(asked().size(), 2u);
    // The wishes appear between type and clientkey. The first body had neither codec nor
    // container, so empty wishes are left out and not sent as empty fields.
    EXPECT_EQ(asked()[1], "do=auto&url=" + UrlEncode(source.link) +
                              "&p=2&qn=64&type=dash&codec=hevc&container=mkv&clientkey="
                              "TestKey000000001&client=6.4&cookie=&mirror=0");
    // The count is also the number of the newest row, that of the task just run.
    const auto failure = table->Row(table->count())->state.failure;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FailureKind::HttpStatus);
    EXPECT_EQ(failure->httpStatus, 403);

    // The service's own addresses ask the site anew when fetched: they are only fetched again.
    TaskRequest direct = request;
    direct.cid = "2004";
    direct.episodeTitle = "第2话 直连";
    // An empty source has no endpoint to ask, so the count of service requests must stay at 2
    // while the same address is tried again.
    direct.source = {};
    EXPECT_EQ(RunTask(direct), "视频流下载失败");
    EXPECT_EQ(asked().size(), 2u);
    const auto requests = server.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& r) { return r.path == "/old/video.m4s"; }),
              5);  // once for the first task, twice for each of the others
}

TEST_F(DownloadWorkerTest, ARetriedTaskAsksAnewForEveryAddressOnceAtItsStart) {
    // Mode 1 puts the subtitle into the video file as a track of its own, so the stream types of
    // the result tell whether the fresh subtitle address was used.
    shared.SetSubtitleMode(1);
    server.On("GET", "/old/video.m4s", test::FakeResponse{403, "expired"});
    server.On("GET", "/old/audio.m4s", test::FakeResponse{403, "expired"});
    // The subtitle address handed out at queuing has died since.
    server.On("GET", "/api", [](const test::RecordedRequest& request) {
        // Subtitles are fetched through the service, with their own address inside the query. The
        // file name in it tells the fresh address from the dead one.
        if (request.query.find("new.json") != std::string::npos)
            return test::FakeResponse{200, kSrt};
        return test::FakeResponse{404, "gone"};
    });
    std::string fresh =
        R"({"code":200,"msg":"","data":{"title":"作品","dash":{"video":{"url":")" +
        MediaUrl("video.m4s") + R"("},"audio":{"url":")" + MediaUrl("audio.m4s") +
        R"("}},"subtitles":[{"lan":"zh-Hans","subtitle_url":"http://subs.example/new.json"}]}})";
    server.On("POST", "/api", test::FakeResponse{200, fresh, "application/json"});
    const AddressSource source{.endpoint = server.BaseUrl() + "/api",
                               .link = "https://www.bilibili.com/video/BV17x411w7KC",
                               .part = 1,
                               .quality = 80};
    TaskRequest request{
        .videoUrl = server.BaseUrl() + "/old/video.m4s",
        .audioUrl = server.BaseUrl() + "/old/audio.m4s",
        .episodeTitle = "第5话",
        .title = "作品",
        .cid = "5005",
        .subtitleUrl = service->SubtitleSrt("http://subs.example/old.json", "zh-Hans", false),
        .source = source};
    // The method is checked too, because subtitles are fetched with GET from the same path and
    // would be counted otherwise.
    auto asked = [&] {
        const auto requests = server.Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& r) { return r.method == "POST" && r.path == "/api"; });
    };
    // The dead subtitle address fails the first run, and that alone does not make the worker ask
    // for new addresses.
    EXPECT_EQ(RunTask(request), "获取字幕失败");
    EXPECT_EQ(asked(), 0);

    // Requeue adds a new row and leaves the old one in place: row 1 comes back as row 2, and
    // further down row 3 as row 4 and row 4 as row 5.
    ASSERT_EQ(table->Requeue(1), AddResult::Added);
    const std::string last = StartAndWait(2);
    EXPECT_TRUE(IsDone(last)) << last;
    EXPECT_EQ(asked(), 1);
    EXPECT_TRUE(log.Has("INFO] 重新获取下载地址：第5话"));
    // The old subtitle address is dead: only the fresh one gives the subtitle track.
    EXPECT_EQ(test::StreamTypes(Saved("第5话.mp4")), "video,audio,subtitle");

    // Fresh addresses refused as well end it: asked once, not again after the refusal.
    shared.SetSubtitleMode(0);
    const std::string stale =
        StreamsAnswer(server.BaseUrl() + "/old/video.m4s", server.BaseUrl() + "/old/audio.m4s");
    server.On("POST", "/api", test::FakeResponse{200, stale, "application/json"});
    request.cid = "5006";
    request.episodeTitle = "第6话";
    EXPECT_EQ(RunTask(request), "视频流下载失败");
    EXPECT_EQ(asked(), 2) << "the worker asks once after the expired addresses";
    ASSERT_EQ(table->Requeue(3), AddResult::Added);
    EXPECT_EQ(StartAndWait(4), "视频流下载失败");
    // The retry asked at its start, which raises the count from 2 to 3. The refusal that followed
    // did not lead to a second request, or this would be 4.
    EXPECT_EQ(asked(), 3);

    // A service that refuses now says why.
    server.On("POST", "/api",
              test::FakeResponse{200, R"({"code":-404,"msg":"视频不存在或已被删除"})",
                                 "application/json"});
    ASSERT_EQ(table->Requeue(4), AddResult::Added);
    EXPECT_EQ(StartAndWait(5), "获取下载地址失败");
    const auto failure = table->Row(5)->state.failure;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FailureKind::ServiceMessage);
    EXPECT_EQ(failure->detail, "视频不存在或已被删除");
}

TEST_F(DownloadWorkerTest, ARefusedDirectStreamFailsWithTheServicesReasonAndLeavesNoEmptyFile) {
    const std::string reason = "地区限制，该内容在当前地区无法观看";
    // Both streams come from the same path and differ in the query. Audio is redirected to a real
    // file, while video gets a 502 whose JSON body carries the reason that must reach the row and
    // the log.
    server.On("GET", "/api", [&](const test::RecordedRequest& request) {
        if (request.query.find("dash=audio") != std::string::npos)
            return test::FakeResponse{302, "", "text/plain", {{"Location", MediaUrl("audio.m4s")}}};
        return test::FakeResponse{502, R"({"code":-10403,"msg":")" + reason + R"("})",
                                  "application/json"};
    });
    const std::string last =
        RunTask({.videoUrl = service->DirectStream("7", 1, 80, DashStream::Video),
                 .audioUrl = service->DirectStream("7", 1, 80, DashStream::Audio),
                 .episodeTitle = "第1话",
                 .title = "番剧",
                 .cid = "7001",
                 .origin = TaskOrigin::AutoTask});
    EXPECT_EQ(last, "视频流下载失败");
    const auto failure = table->Row(1)->state.failure;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FailureKind::ServiceMessage);
    EXPECT_EQ(failure->detail, reason);
    EXPECT_TRUE(log.Has("ERROR] “第1话” 视频流下载失败：解析服务：" + reason));
    // The finished audio stays for a later try; the empty video file goes.
    const std::string folder = table->Row(1)->folder;
    // The whole folder is compared, so an empty video file or any other leftover would fail the
    // check, not just a missing audio file.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"7001.audio.m4s"});

    // A stream server's refusal is told as its status.
    EXPECT_EQ(RunTask({MediaUrl("missing.m4s"), MediaUrl("missing.m4s"), "缺失", "作品", "7002"}),
              "视频流下载失败");
    EXPECT_EQ(table->Row(2)->state.failure->kind, FailureKind::HttpStatus);
    for (const std::string& name : Entries(table->Row(2)->folder))
        EXPECT_FALSE(name.starts_with("7002.")) << name;
}

TEST_F(DownloadWorkerTest, ARateLimitPausesTheQueueAndIsWaitedOut) {
    env->limits.rateLimitSeconds = 1;
    // The service's address for the downloader answers 429 twice, then leads to the stream.
    std::atomic<int> asks{0};
    server.On("GET", "/direct/video", [&](const test::RecordedRequest&) {
        // The counter goes up before it is compared, so requests 1 and 2 are limited and request 3
        // is redirected to the stream. It is atomic because the handler runs on the server's
        // thread while the test reads and sets it.
        if (++asks <= 2)
            return test::FakeResponse{429,
                                      R"({"code":-352,"msg":"风控","retry_after":1})",
                                      "application/json",
                                      {{"Retry-After", "1"}}};
        return test::FakeResponse{302, "", "text/plain", {{"Location", MediaUrl("video.m4s")}}};
    });
    const auto started = std::chrono::steady_clock::now();
    const std::string last = RunTask({.videoUrl = server.BaseUrl() + "/direct/video",
                                      .audioUrl = MediaUrl("audio.m4s"),
                                      .episodeTitle = "第3话",
                                      .title = "作品",
                                      .cid = "3003",
                                      .origin = TaskOrigin::AutoTask});
    EXPECT_TRUE(IsDone(last)) << last;
    // Two limited answers mean two waits of one second each, so a shorter run would show that a
    // wait was skipped.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(Saw(list.History(1), "视频网站限制了访问频率，1 秒后继续"));
    const auto messages = log.Messages();
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), "WARN] 视频网站限制了访问频率，1 秒后继续"),
        2);

    // A limit that stays is waited out three times, then the task fails with its status.
    asks = -100;
    EXPECT_EQ(RunTask({.videoUrl = server.BaseUrl() + "/direct/video",
                       .audioUrl = MediaUrl("audio.m4s"),
                       .episodeTitle = "第4话",
                       .title = "作品",
                       .cid = "3004",
                       .origin = TaskOrigin::AutoTask}),
              "视频流下载失败");
    // From -100 the counter stays below the limit of the handler, so each request is answered with
    // 429. It reaches -96 after four requests: the first one and one more after each of the three
    // waits.
    EXPECT_EQ(asks.load(), -96);
    EXPECT_EQ(table->Row(2)->state.failure->httpStatus, 429);
}

TEST_F(DownloadWorkerTest, AWaitForTheAccessRateCountsDownAndEndsWithAStop) {
    server.On("GET", "/direct/video",
              test::FakeResponse{429, "", "application/json", {{"Retry-After", "600"}}});
    // The answer and this setting both say 600 seconds, far longer than the test may take, so the
    // task can only end here through the stop.
    env->limits.rateLimitSeconds = 600;
    table->AddTask({.videoUrl = server.BaseUrl() + "/direct/video",
                    .audioUrl = MediaUrl("audio.m4s"),
                    .episodeTitle = "等待",
                    .title = "作品",
                    .cid = "3005"});
    table->StartNext();
    // Waiting for 599 shows that the row is updated during the wait; 600 must then already be in
    // its history. The stop below comes in the middle of the wait and has to cut it short.
    ASSERT_TRUE(list.WaitForStatus(1, "视频网站限制了访问频率，599 秒后继续"));
    EXPECT_TRUE(Saw(list.History(1), "视频网站限制了访问频率，600 秒后继续"));
    EXPECT_TRUE(pause.Active()) << "the other rows wait too";
    table->StopTask(1);
    EXPECT_EQ(list.Status(1), "已终止");
    EXPECT_EQ(table->running(), 0);
}

TEST_F(DownloadWorkerTest, StreamTaskJoinsIntoMp4AndCleansUp) {
    const std::string last = RunStreamTask("1001", "第1话 A/B:C?");
    EXPECT_TRUE(IsDone(last)) << last;
    // The closing bracket is a full-width sign of 3 bytes in UTF-8, so the last 4 bytes are the
    // letter s and the bracket.
    EXPECT_EQ(last.substr(last.size() - 4), "s）");
    EXPECT_EQ(test::StreamTypes(Saved("第1话 A_B_C_.mp4")), "video,audio");
    // One entry means that both stream files and the temporary join are gone. It also shows that
    // the slash, colon and question mark of the title were replaced, so that no subfolder came of
    // them.
    EXPECT_EQ(Entries(save.path()), std::vector<std::string>{"第1话 A_B_C_.mp4"});

    const auto history = list.History(1);
    EXPECT_EQ(history.at(0), "排队中");
    EXPECT_EQ(history.at(1), "下载中");
    EXPECT_TRUE(Saw(history, "下载中(V:100%)(A:100%)"));
    EXPECT_TRUE(Saw(history, "合并中"));
    EXPECT_TRUE(Saw(history, "正在清理缓存"));
    const Task row = *table->Row(1);
    EXPECT_FALSE(row.active);
    // The row keeps the process ids after the task has ended. A value of 0 means that no such
    // process was started, as with the audio of a mirror task.
    EXPECT_NE(row.videoPid, 0);
    EXPECT_NE(row.audioPid, 0);
    EXPECT_NE(row.mergePid, 0);
    EXPECT_EQ(table->running(), 0);

    // One request for each stream: nothing is asked for twice when no download fails.
    ASSERT_EQ(server.RequestCount(), 2u);
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request.Header("Referer"), "https://site/");
        EXPECT_EQ(request.Header("User-Agent"), kDownloadUserAgent);
    }
}

TEST_F(DownloadWorkerTest, MirrorTaskDownloadsOneFileWithoutReferer) {
    // A mirror file already holds picture and sound. It therefore needs no audio address, which a
    // task with separate streams cannot do without.
    const std::string last = RunTask({.videoUrl = MediaUrl("mirror.mp4"),
                                      .episodeTitle = "镜像版",
                                      .title = "作品",
                                      .cid = "2002",
                                      .mirror = true});
    EXPECT_TRUE(IsDone(last)) << last;
    EXPECT_TRUE(Saw(list.History(1), "下载中(100%) [镜像]"));
    EXPECT_EQ(test::StreamTypes(Saved("镜像版.mp4")), "video,audio");
    EXPECT_EQ(Entries(save.path()), std::vector<std::string>{"镜像版.mp4"});
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(server.Requests()[0].HasHeader("Referer"));
    EXPECT_EQ(table->Row(1)->audioPid, 0);
}

TEST_F(DownloadWorkerTest, AviAndFlvJoinWithoutAnySubtitleStep) {
    shared.SetSubtitleMode(2);
    // The task has a subtitle address and mode 2 asks for subtitles, so the output format alone
    // must keep the worker from fetching them. The loop at the end looks for a request to the
    // service's path.
    const std::string subtitle = SubtitleAddress(kSrt);
    for (const std::string format : {"avi", "flv"}) {
        options.SetOutputFormat(format);
        const std::string last =
            RunStreamTask(format == "avi" ? "3001" : "3002", "片 " + format, subtitle);
        EXPECT_TRUE(IsDone(last)) << format << ": " << last;
        EXPECT_EQ(test::StreamTypes(Saved("片 " + format + "." + format)), "video,audio");
    }
    for (const auto& request : server.Requests()) EXPECT_NE(request.path, "/api");
}

TEST_F(DownloadWorkerTest, SubtitleModesSoftHardAndExternal) {
    // A folder name that would break an unescaped filter graph or a quoted command line.
    const std::string odd = save / R"(it's: a,[b];c\d "e")";
    options.SetSaveFolder(odd);
    const struct {
        int mode;
        const char* types;
    } cases[] = {{1, "video,audio,subtitle"}, {2, "video,audio"}, {3, "video,audio"}};
    // Mode 1 adds a subtitle track, mode 2 draws the text into the picture, and mode 3 leaves a
    // separate file beside the video. Only mode 1 therefore shows a third stream.
    for (const auto& c : cases) {
        shared.SetSubtitleMode(c.mode);
        const std::string title = "字幕" + std::to_string(c.mode);
        const std::string last =
            RunStreamTask("400" + std::to_string(c.mode), title, SubtitleAddress(kSrt));
        ASSERT_TRUE(IsDone(last)) << "mode " << c.mode << ": " << last;
        EXPECT_TRUE(Saw(list.History(table->count()), "获取字幕中"));
        EXPECT_EQ(test::StreamTypes(odd + "/" + title + ".mp4"), c.types) << c.mode;
        // The subtitle is first saved under the task's id, for example 4001.srt for mode 1. That
        // working file must be gone in each mode; in mode 3 it has become the file named after the
        // title.
        EXPECT_FALSE(Exists(odd + "/400" + std::to_string(c.mode) + ".srt"));
    }
    EXPECT_EQ(test::CodecNames(odd + "/字幕1.mp4"), "h264,aac,mov_text");
    EXPECT_EQ(ReadFile(odd + "/字幕3.srt"), kSrt);
    EXPECT_FALSE(Exists(odd + "/字幕1.srt"));
}

TEST_F(DownloadWorkerTest, ASeparateSubtitleThatCannotTakeItsNameIsReportedAndKept) {
    shared.SetSubtitleMode(3);
    // The name the subtitle would get is taken. The older file must stay as it is, and the new
    // subtitle stays under its id, with the task still counted as done.
    WriteFile(Saved("占用.srt"), "old");
    const std::string last = RunStreamTask("4103", "占用", SubtitleAddress(kSrt));
    ASSERT_TRUE(IsDone(last)) << last;
    EXPECT_EQ(ReadFile(Saved("占用.srt")), "old");
    EXPECT_EQ(ReadFile(Saved("4103.srt")), kSrt);
    EXPECT_TRUE(log.Has("WARN] 字幕文件无法移动到 " + Saved("占用.srt") + "，已保留为 " +
                        Saved("4103.srt")));
}

// One frame one second in, as grey levels, one byte a pixel.
std::string GreyFrame(const std::string& path) {
    // With -ss before -i ffmpeg seeks in the input first, and the raw frame goes to standard
    // output without any header, so byte positions are pixel positions.
    return test::RunAndCapture({"ffmpeg", "-v", "error", "-ss", "1", "-i", path, "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

TEST_F(DownloadWorkerTest, HardSubtitlesAreDrawnIntoThePicture) {
    shared.SetSubtitleMode(2);
    // The text is shown from second 0 to 2, so the frame taken at second 1 has it. Two wide lines
    // change enough pixels to stand out from the noise of encoding again.
    const std::string srt = "1\r\n00:00:00,000 --> 00:00:02,000\r\nWWWWWWWW\r\nWWWWWWWW\r\n";
    const std::string last = RunStreamTask("4102", "烧录", SubtitleAddress(srt));
    ASSERT_TRUE(IsDone(last)) << last;

    // Subtitles sit at the bottom: there the picture changes, above it only coding noise.
    const std::string before = GreyFrame(test::SharedMedia().video);
    const std::string after = GreyFrame(Saved("烧录.mp4"));
    ASSERT_EQ(before.size(), 64u * 48u);
    ASSERT_EQ(after.size(), before.size());
    // Gives the mean difference per pixel between two positions. The casts matter where char is
    // signed: grey 200 against 100 would be read as -56 against 100 and give 156 where the
    // difference is 100.
    const auto change = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += std::abs(static_cast<unsigned char>(before[i]) -
                            static_cast<unsigned char>(after[i]));
        return sum / static_cast<double>(to - from);
    };
    // The frame is stored row by row from the top, so of its 64 x 48 = 3072 bytes the first 1536
    // are the upper half of the picture.
    const double top = change(0, before.size() / 2);
    const double bottom = change(before.size() / 2, before.size());
    EXPECT_GT(bottom, 1.0) << "no subtitle in the picture";
    // The lower half must change more than four times as much as the upper one: with a mean of 8
    // below, the upper half has to stay under 2. A change spread over the whole picture would not
    // pass for a subtitle.
    EXPECT_LT(top * 4, bottom) << "top " << top << ", bottom " << bottom;
}

TEST_F(DownloadWorkerTest, FailedSubtitleAnswerFailsTheTask) {
    const struct {
        int mode;
        int status;
        const char* body;
    } cases[] = {
        {1, 200, R"({"code":500,"msg":"x"})"},
        {1, 500, "<html>Internal Server Error</html>"},
        {3, 500, "<html>Internal Server Error</html>"},
        {3, 404, "1\r\n00:00:01,000 --> 00:00:02,000\r\nhi\r\n"},
    };
    int cid = 5000;
    // A failure shows in the body or in the status: the first case answers 200 with an error as
    // JSON, the last one 404 with a well-formed subtitle. The status decides there, whatever the
    // body looks like.
    for (const auto& c : cases) {
        shared.SetSubtitleMode(c.mode);
        const std::string address = SubtitleAddress(c.body, c.status);
        EXPECT_EQ(RunStreamTask(std::to_string(++cid), "无字幕", address), "获取字幕失败")
            << c.status;
        // The folder is empty after each failure, so neither an error page saved as a subtitle nor
        // a stream file is left for the next case.
        EXPECT_EQ(Entries(save.path()), std::vector<std::string>{}) << c.status;
    }
}

TEST_F(DownloadWorkerTest, MissingStreamsFailWithTheirOwnText) {
    EXPECT_EQ(RunTask({MediaUrl("missing.m4s"), MediaUrl("audio.m4s"), "缺视频", "作品", "601"}),
              "视频流下载失败");
    EXPECT_EQ(RunTask({MediaUrl("video.m4s"), MediaUrl("missing.m4s"), "缺音频", "作品", "602"}),
              "音频流下载失败");
    EXPECT_FALSE(Exists(Saved("缺视频.mp4")));
    // The video had arrived in full before the task failed for want of audio; a later task with
    // the same id finds it under this name.
    EXPECT_TRUE(Exists(Saved("602.video.m4s"))) << "stream files stay for a later task";
}

TEST_F(DownloadWorkerTest, SizeCheckFailureCleansUpAndCanBeSwitchedOff) {
    // The minimum is 2 to the power of 40, which the short test clip cannot reach, so the joined
    // file is rejected although the join itself worked.
    ASSERT_TRUE(settings.WriteIni("下载", "最小文件大小", std::to_string(std::int64_t{1} << 40)));
    shared.Load();
    EXPECT_EQ(RunStreamTask("7007", "太小"), "合并视频失败");
    EXPECT_TRUE(Saw(list.History(1), "正在清理缓存"));
    EXPECT_FALSE(Exists(Saved("7007.tmp.mp4")));
    EXPECT_FALSE(Exists(Saved("太小.mp4")));
    // A rejected join removes its own temporary file but keeps the streams, so the second run with
    // the same id can join them again.
    EXPECT_TRUE(Exists(Saved("7007.video.m4s")));
    EXPECT_TRUE(Exists(Saved("7007.audio.m4s")));

    ASSERT_TRUE(settings.WriteIni("下载", "检查文件大小", "假"));
    const std::string again = RunStreamTask("7007", "太小");
    EXPECT_TRUE(IsDone(again)) << again;
    EXPECT_EQ(test::StreamTypes(Saved("太小.mp4")), "video,audio");
}

TEST_F(DownloadWorkerTest, ExistingOutputEndsTheTaskBeforeAnyDownload) {
    WriteFile(Saved("已有.mp4"), "mine");
    EXPECT_EQ(RunStreamTask("8008", "已有"), "存在同名视频文件");
    EXPECT_EQ(ReadFile(Saved("已有.mp4")), "mine");
    // No request at all shows that the name is checked before the downloads start and not just
    // before the final move.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(DownloadWorkerTest, PartialStreamIsResumed) {
    const std::string video = ReadFile(test::SharedMedia().video);
    const std::string half = video.substr(0, video.size() / 2);
    // The worker looks for a partial stream under the task's id in the save folder, so the name
    // must match the id given to RunStreamTask exactly.
    WriteFile(Saved("9009.video.m4s"), half);
    const std::string last = RunStreamTask("9009", "续传");
    EXPECT_TRUE(IsDone(last)) << last;
    EXPECT_EQ(test::StreamTypes(Saved("续传.mp4")), "video,audio");
    bool resumed = false;
    for (const auto& request : server.Requests()) {
        if (request.path == "/media/video.m4s") {
            // The downloader asks for the rest from the first byte it lacks: with 500 bytes on
            // disk the header reads bytes=500-. A download from the start would have no such
            // header.
            resumed = request.Header("Range") == "bytes=" + std::to_string(half.size()) + "-";
        }
    }
    EXPECT_TRUE(resumed);
}

TEST_F(DownloadWorkerTest, StoppedDownloadEndsAtOnceAndWritesNothingMore) {
    // 50 << 20 is 52428800 bytes. At 1024 bytes every 20 ms that takes about 17 minutes, so the
    // download cannot finish by itself during the test.
    ServeSlowly("/slow/video.m4s", 50 << 20);
    ServeSlowly("/slow/audio.m4s", 50 << 20);
    table->AddTask({.videoUrl = server.BaseUrl() + "/slow/video.m4s",
                    .audioUrl = server.BaseUrl() + "/slow/audio.m4s",
                    .episodeTitle = "停止",
                    .title = "作品",
                    .cid = "1111"});
    table->StartNext();
    ASSERT_TRUE(list.WaitFor(1, [](const std::string& s) { return s.rfind("下载中(V:", 0) == 0; }));
    // The status can show before anything is on disk. This waits up to about 10 seconds for the
    // first bytes, since the check for a kept partial file needs one.
    for (int i = 0; i < 1000 && FileSize(Saved("1111.video.m4s")).value_or(0) == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    // The row is copied while both downloads run, so that their process ids are at hand after the
    // stop.
    const Task running = *table->Row(1);
    table->StopTask(1);
    // There is no waiting here: StopTask must have set the final status by the time it returns.
    EXPECT_EQ(list.Status(1), "已终止");
    EXPECT_TRUE(ProcessGone(running.videoPid));
    EXPECT_TRUE(ProcessGone(running.audioPid));
    std::this_thread::sleep_for(600ms);  // a worker that went on would have written by now
    EXPECT_EQ(list.History(1).back(), "已终止");
    EXPECT_TRUE(Exists(Saved("1111.video.m4s"))) << "partial streams stay for resumption";
    EXPECT_FALSE(Exists(Saved("1111.tmp.mp4")));
    EXPECT_EQ(table->running(), 0);
}

TEST_F(DownloadWorkerTest, HangingJoinCanBeStopped) {
    const std::string fake = program / "ffmpeg";
    WriteFile(fake, "#!/bin/sh\nexec sleep 120\n");
    ::chmod(fake.c_str(), 0755);
    table->AddTask({.videoUrl = MediaUrl("video.m4s"),
                    .audioUrl = MediaUrl("audio.m4s"),
                    .episodeTitle = "卡住",
                    .title = "作品",
                    .cid = "1212"});
    table->StartNext();
    ASSERT_TRUE(list.WaitForStatus(1, "合并中"));
    // The row can say that it is joining before the process id is stored in it, so the id is
    // polled for up to about 5 seconds.
    int mergePid = 0;
    for (int i = 0; i < 500 && mergePid == 0; ++i) {
        mergePid = table->Row(1)->mergePid;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(mergePid, 0);
    table->StopTask(1);
    EXPECT_EQ(list.Status(1), "已终止");
    EXPECT_TRUE(ProcessGone(mergePid));
}

TEST_F(DownloadWorkerTest, MissingProgramsFailTheTaskWithTheirText) {
    // Only the program folder is searched, and it holds wget alone.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The destructor puts PATH back on each way out, also when an ASSERT returns early; otherwise
    // later tests in the same process would not find their programs.
    struct RestorePath {
        std::string value;
        ~RestorePath() { ::setenv("PATH", value.c_str(), 1); }
    } restore{path};
    ::setenv("PATH", program.path().c_str(), 1);
    EXPECT_EQ(RunStreamTask("1301", "无wget"), "进程创建失败");
    const std::string wget = FindProgram("wget", "/usr/bin");  // found before PATH
    // With wget now in the folder the downloads can run, and the second task gets as far as the
    // join. The two texts thus tell which of the programs was missing.
    ASSERT_EQ(::symlink(wget.c_str(), (program / "wget").c_str()), 0);
    EXPECT_EQ(RunStreamTask("1302", "无ffmpeg"), "合并进程创建失败");
}

TEST_F(DownloadWorkerTest, HostileAddressesAndNamesStayInsideTheSaveFolder) {
    // The save folder lies one level below the temporary folder, so a file that escapes by one ../
    // lands where the check at the end can see it.
    const std::string inner = save / "inner";
    options.SetSaveFolder(inner);
    // With this setting the title becomes a folder name, which makes titles such as ../.. part of
    // the path.
    ASSERT_TRUE(settings.WriteIni("下载", "自动以视频标题创建目录", "真"));
    const std::string video = MediaUrl("video.m4s");
    const std::string audio = MediaUrl("audio.m4s");
    // The cases marked false must be refused before anything starts: an address that reads as an
    // option, one with a line break, a missing audio address, and ids with path signs, a space or
    // a quote. Those marked true hold odd but usable text, which must be passed on whole or
    // cleaned for use as a name.
    const struct {
        std::string videoUrl;
        std::string audioUrl;
        std::string title;
        std::string cid;
        bool done;
    } cases[] = {
        {"-O/tmp/owned", audio, "作品", "1401", false},
        {video + "\n--execute=x", audio, "作品", "1402", false},
        {video, "", "作品", "1403", false},
        {video, audio, "作品", "../../1404", false},
        {video, audio, "作品", "1405 -O x", false},
        {video, audio, "作品", "1406\"", false},
        {video + "?q=\"a b\" -O /tmp/owned", audio, "作品", "1407", true},
        {video, audio, "../..", "1408", true},
        {video, audio, "/abs/path", "1409", true},
    };
    for (const auto& c : cases) {
        const std::string last = RunTask({.videoUrl = c.videoUrl,
                                          .audioUrl = c.audioUrl,
                                          .episodeTitle = "../ep" + c.cid.substr(0, 4),
                                          .title = c.title,
                                          .cid = c.cid});
        if (c.done) {
            EXPECT_TRUE(IsDone(last)) << c.cid << ": " << last;
        } else {
            EXPECT_EQ(last, "获取下载地址失败") << c.cid;
        }
    }
    EXPECT_EQ(Entries(save.path()), std::vector<std::string>{"inner"});
    // The titles ../.. and /abs/path have become .._.. and _abs_path, plain names inside the save
    // folder. The list is in byte order: the dot comes before the underscore, and both before the
    // Chinese title.
    EXPECT_EQ(Entries(inner), (std::vector<std::string>{".._..", "_abs_path", "作品"}));
    EXPECT_TRUE(Exists(inner + "/作品/.._ep1407.mp4"));
    EXPECT_TRUE(Exists(inner + "/.._../.._ep1408.mp4"));
    EXPECT_FALSE(Exists("/tmp/owned"));
}

}  // namespace
}  // namespace ferrodot
