#include "playback/online_playback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/clock.h"
#include "app/file_digest.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "os/process.h"
#include "playback/playback_view.h"
#include "playback/player_command.h"
#include "service_client/parse_service.h"
#include "support/fake_parsing_service.h"
#include "support/log_lines.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "update/component_updater.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// A player stand-in: writes its arguments one per line into `record`, waits until `release`
// exists when one is given, and leaves `record`.ended behind when it ends.
std::string StandInPlayer(const std::string& record, const std::string& release = {}) {
    // The arguments go to a .part file that is then renamed, so a test that sees the record finds
    // it complete. The script sets its own PATH, because the fixture's holds nothing but wget.
    std::string script =
        "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
        record + ".part\"\nmv \"" + record + ".part\" \"" + record + "\"\n";
    if (!release.empty()) script += "while [ ! -e \"" + release + "\" ]; do sleep 0.05; done\n";
    return script + "touch \"" + record + ".ended\"\n";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Tries 400 times, 25 ms apart, so about 10 s, and once more at the end, since the condition may
// have come true during the last sleep.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return done();
}

// The lock is there because some tests run the playback on a thread of its own.
class FakePlaybackView final : public PlaybackView {
  public:
    std::vector<SelectedVideo> SelectedVideos() override {
        std::lock_guard lock(mutex);
        return selected;
    }

    std::mutex mutex;
    // The third row, the third part of the link it was listed from.
    std::vector<SelectedVideo> selected{
        {2, "170001", "", "https://www.bilibili.com/video/BV1xx411c7mD 第三集", 3}};
};

constexpr const char* kPage = "https://player.test/";
// A space, quotation marks and characters beyond ASCII, so a mistake in reading the JSON, encoding
// the page address or passing the argument to the player would show.
constexpr const char* kMirror = "http://mirror.test/a b/\"视频\".mp4";

// Sets up one playback with its settings, service and dialogs in temporary folders. The members
// are public because the rows of the failure table change them through functions outside the
// class.
class OnlinePlaybackTest : public ::testing::Test {
  public:
    OnlinePlaybackTest() {
        logger.SetSink(&log);
        settings.UseEndpoint(fake.Endpoint());
        // Puts wget into the folder that serves as PATH, so that downloads still work while a
        // player installed on the machine is not found.
        std::filesystem::create_symlink(wget, bin / "wget");
        AnswerMirror(kMirror);
    }

    void AnswerMirror(const std::string& mirror) {
        Answer(200, R"({"code":200,"data":{"mirror":")" + Escaped(mirror) + R"("}})");
    }
    void Answer(int status, const std::string& body) {
        // Status and body are captured by value, because the handler is called long after this
        // function has returned.
        fake.Answer("auto", [status, body](const test::ServiceRequest&) {
            return test::FakeResponse{status, body, "application/json"};
        });
    }
    // Puts a backslash before quotation marks and backslashes, enough for the mirror addresses
    // here to stand inside a JSON string.
    static std::string Escaped(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }
    void SetBrowserMode(bool on) { store.WriteIni("通用", "使用浏览器播放视频", on ? "真" : "假"); }
    void InstallPlayer(const std::string& script) {
        // Goes into the program folder, where the player is found although PATH does not lead
        // there, and replaces an earlier script. The mode makes it executable.
        test::WriteFile(folder / "ffplay", script);
        chmod((folder / "ffplay").c_str(), 0755);
    }
    // Each call makes a new object over the fixture's members, so settings and answers can change
    // between two playbacks. Without a digest the player is not offered for download.
    OnlinePlayback Playback(std::string ffplayMd5 = {}) {
        return OnlinePlayback(
            PlaybackSettings{
                folder.path(), kPage, {fake.server().BaseUrl() + "/c/ffplay", ffplayMd5}},
            parse, settings, view, updater, logger, dialogs);
    }
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const auto& record : dialogs.Records()) texts.push_back(record.text);
        return texts;
    }
    std::size_t MirrorRequests() const {
        std::size_t count = 0;
        // Adds 1 for each request of kind auto and 0 for others, so only requests for a mirror are
        // counted.
        for (const auto& request : fake.Requests()) count += request.kind == "auto";
        return count;
    }

    // Must stay above the PATH member: members are initialised in this order, and wget has to be
    // looked up before PATH is narrowed to the bin folder.
    std::string wget = FindProgram("wget", "");
    test::TempDir folder;
    test::TempDir bin;  // wget only: no player is found outside the program folder
    test::TempDir tmp;
    test::TempDir work;
    test::ScopedEnv path{"PATH", bin.path()};
    test::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    test::ScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
    test::FakeParsingService fake;
    DefaultHttpClient http;
    SettingsStore store{folder / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    ParseService parse{http, settings, test::TestIdentity("https://builtin.test/api")};
    FakePlaybackView view;
    SystemClock clock;
    Logger logger{clock};
    test::LogLines log;
    test::RecordingDialogs dialogs;
    ComponentUpdater updater{folder.path(), logger, dialogs};
};

TEST_F(OnlinePlaybackTest, BrowserModeOpensThePlayerPage) {
    // No player is installed in this test; browser mode must do without one.
    SetBrowserMode(true);
    settings.SetQuality("720P");

    Playback().StartPlayback();

    const auto records = dialogs.Records();
    ASSERT_EQ(records.size(), 1u);  // the missing player is neither offered nor reported
    EXPECT_EQ(records[0].kind, test::RecordedDialog::Kind::OpenInBrowser);
    // The mirror is encoded as a query value, so its space becomes a plus sign and its quotation
    // marks %22, and it cannot run into the av field that follows with the id of the selected
    // video.
    EXPECT_EQ(
        records[0].text,
        "https://player.test/?url=http%3A%2F%2Fmirror.test%2Fa+b%2F%22%E8%A7%86%E9%A2%91%22.mp4"
        "&av=170001");
    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ParamNames(),
              (std::vector<std::string>{"do", "url", "p", "qn", "type", "clientkey", "client",
                                        "cookie", "mirror"}));
    // Letters are escaped too: "https:" goes out as %68%74%74%70%73%3A. The request is checked as
    // sent, before decoding.
    EXPECT_TRUE(requests[0].Param("url").starts_with("%68%74%74%70%73%3A"));
    EXPECT_EQ(requests[0].Param("p"), "3");
    // The chosen quality 720P is sent as 64.
    EXPECT_EQ(requests[0].Param("qn"), "64");
    EXPECT_EQ(requests[0].Param("mirror"), "1");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"INFO] 正在从镜像获取播放地址...",
                                                        "INFO] 正在调起浏览器..."}));
}

TEST_F(OnlinePlaybackTest, ThePlayerGetsTheMirrorAsOneArgument) {
    InstallPlayer(StandInPlayer(work / "args"));

    Playback().StartPlayback();

    // Can be read at once, because StartPlayback returns after the player has ended. The script
    // writes one argument per line, so a mirror split at its space would show up as an extra line.
    EXPECT_EQ(Lines(test::ReadFile(work / "args")),
              (std::vector<std::string>{"-i", kMirror, "-window_title", kPlayerWindowTitle,
                                        "-hide_banner"}));
    EXPECT_EQ(std::string(kPlayerWindowTitle),
              "Ferrodot - Player | [F] 全屏, [空格] 暂停, [方向键] 控制进度, [ESC] 退出 | "
              "按住鼠标右键左右滑动控制进度");
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"INFO] 正在从镜像获取播放地址...",
                                                        "INFO] 获取播放地址成功，正在启动播放器...",
                                                        "INFO] 播放器已退出"}));
}

TEST_F(OnlinePlaybackTest, APlayerThatCouldNotPlayIsLoggedWithItsReason) {
    // The player ends with 0 also when it could not open the address; it says why.
    AnswerMirror("http://mirror.test/v.mp4?deadline=1&upsig=s3cret");
    // Playback passes -i and then the address, so the second argument is the address, and the
    // script prints it before the error as the real player does.
    InstallPlayer("#!/bin/sh\nprintf '%s: Server returned 404 Not Found\\n' \"$2\" >&2\n");
    Playback().StartPlayback();
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "INFO] 正在从镜像获取播放地址...", "INFO] 获取播放地址成功，正在启动播放器...",
                  "ERROR] 播放器出错：http://mirror.test/v.mp4?…: Server returned 404 Not Found",
                  "INFO] 播放器已退出"}));
    EXPECT_EQ(dialogs.Count(), 0u);

    // One that played and was closed, or crashed.
    const std::string status =
        "printf '  1.00 M-V: 0.000 fd= 0 aq= 1KB vq= 9KB sq= 0B f=0/0 \\r' >&2\n";
    // Progress output ending in carriage returns is no error message. With exit code 0 nothing is
    // reported; with 3 there is no text to give as the reason, so the code itself is logged.
    for (const char* end : {"exit 0", "exit 3"}) {
        // The log keeps growing over both rounds and the part before them, so only the lines added
        // from here on are compared.
        const std::size_t before = log.Messages().size();
        InstallPlayer("#!/bin/sh\n" + status + status + end + "\n");
        Playback().StartPlayback();
        const std::vector<std::string> all = log.Messages();
        const std::vector<std::string> added(all.begin() + static_cast<long>(before), all.end());
        std::vector<std::string> expected = {"INFO] 正在从镜像获取播放地址...",
                                             "INFO] 获取播放地址成功，正在启动播放器...",
                                             "INFO] 播放器已退出"};
        // The error line belongs before the last one, which says that the player has exited.
        if (std::string(end) == "exit 3")
            expected.insert(expected.end() - 1, "ERROR] 播放器出错（退出码 3）");
        EXPECT_EQ(added, expected) << end;
    }
}

TEST_F(OnlinePlaybackTest, ThePlayerHasExitedOnlyWhenItHasEnded) {
    InstallPlayer(StandInPlayer(work / "args", work / "release"));
    std::jthread playback([this] { Playback().StartPlayback(); });

    // The record file shows that the player is running. Only from then on does the missing exit
    // line mean that playback is waiting for it.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(work / "args"); }));
    EXPECT_FALSE(log.Has("INFO] 播放器已退出"));
    // Creating this file lets the script's loop end, and playback can then return.
    test::WriteFile(work / "release", "");
    playback.join();
    EXPECT_TRUE(log.Has("INFO] 播放器已退出"));
}

TEST_F(OnlinePlaybackTest, AStopEndsTheWaitButNotThePlayer) {
    InstallPlayer(StandInPlayer(work / "args", work / "release"));
    std::jthread playback([this](std::stop_token stop) { Playback().StartPlayback(stop); });

    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(work / "args"); }));
    playback.request_stop();
    // Returns although the release file does not exist yet, so the player is still in its loop and
    // it was the stop that ended the wait.
    playback.join();
    EXPECT_FALSE(log.Has("INFO] 播放器已退出"));
    test::WriteFile(work / "release", "");
    // The script leaves this mark after its loop, so it was still alive after the stop and ended
    // by itself.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(work / "args.ended"); }));
}

TEST_F(OnlinePlaybackTest, BrowserModeIsReadAgainWhenTheAnswerIsIn) {
    // Turns browser mode on while the service is answering. Playback began without it and
    // therefore offered the player, but must look at the setting again before it decides how to
    // play.
    fake.Answer("auto", [this](const test::ServiceRequest&) {
        SetBrowserMode(true);
        return test::FakeResponse{200, R"({"code":200,"data":{"mirror":"http://m.test/x.mp4"}})",
                                  "application/json"};
    });
    dialogs.QueueAnswer(DialogAnswer::No);  // the player is not downloaded

    Playback("2ddef5226d4197922a9e1a73859f772a").StartPlayback();

    // The order shows both readings of the setting: first the offer, made before the request, then
    // the browser page, and no complaint about the missing player.
    EXPECT_EQ(DialogTexts(),
              (std::vector<std::string>{
                  "在线播放需要 FFplay 组件，是否下载？",
                  "https://player.test/?url=http%3A%2F%2Fm.test%2Fx.mp4&av=170001"}));
}

TEST_F(OnlinePlaybackTest, ADownloadedPlayerIsVerifiedAndStarted) {
    const std::string player = StandInPlayer(work / "args");
    // This copy serves only to compute the digest; the same bytes are handed out by the server
    // below, so the download passes its check.
    test::WriteFile(work / "player", player);
    fake.server().On("GET", "/c/ffplay",
                     test::FakeResponse{200, player, "application/octet-stream"});
    dialogs.QueueAnswer(DialogAnswer::Yes);

    Playback(FileMd5Hex(work / "player").value()).StartPlayback();

    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"在线播放需要 FFplay 组件，是否下载？"});
    // The first argument is -i, so the address is at index 1.
    EXPECT_EQ(Lines(test::ReadFile(work / "args")).at(1), kMirror);
    EXPECT_TRUE(log.Has("INFO] 组件 ffplay 更新成功！"));
    EXPECT_TRUE(log.Has("INFO] 播放器已退出"));
}

// The parts of a recorded dialog that the failure table compares; the default equality looks at
// all three.
struct ShownBox {
    std::string text;
    std::string caption;
    DialogIcon icon;
    bool operator==(const ShownBox&) const = default;
};

// Lets a failed comparison print readable boxes; gtest finds it by the type of its argument.
std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
    return out << '{' << box.text << " | " << box.caption << " | " << static_cast<int>(box.icon)
               << '}';
}

constexpr const char* kOffer = "在线播放需要 FFplay 组件，是否下载？";
constexpr const char* kDigest = "2ddef5226d4197922a9e1a73859f772a";

// One failure: how to bring it about, and what must then be seen. The boxes are compared in order
// and in full, so a dialog too many fails as much as a missing one.
struct FailureRow {
    const char* name;
    std::function<void(OnlinePlaybackTest&)> setUp;
    std::string ffplayMd5;
    std::vector<ShownBox> boxes;
    const char* errorLine;  // nullptr: nothing logged as an error
    // Tells how far playback got: 0 if it stopped before asking the service, 1 if it failed
    // afterwards.
    std::size_t mirrorRequests;
};

class PlaybackFailureTest : public OnlinePlaybackTest,
                            public ::testing::WithParamInterface<FailureRow> {};

// The row changes the fixture first and playback is built after that. Whatever the row, the player
// must not have run, so there can be no argument record.
TEST_P(PlaybackFailureTest, ReportsAndStops) {
    const FailureRow& row = GetParam();
    row.setUp(*this);

    Playback(row.ffplayMd5).StartPlayback();

    std::vector<ShownBox> boxes;
    for (const auto& r : dialogs.Records()) boxes.push_back({r.text, r.caption, r.icon});
    EXPECT_EQ(boxes, row.boxes);
    std::vector<std::string> errors;
    for (const auto& line : log.Messages())
        if (line.starts_with("ERROR] ")) errors.push_back(line);
    EXPECT_EQ(errors, row.errorLine
                          ? std::vector<std::string>{std::string("ERROR] ") + row.errorLine}
                          : std::vector<std::string>{});
    EXPECT_EQ(MirrorRequests(), row.mirrorRequests);
    EXPECT_FALSE(std::filesystem::exists(work / "args"));
}

// Used by the rows about selection and answers: with a working player in place, a failure cannot
// come from a missing one.
void WithPlayer(OnlinePlaybackTest& t) {
    t.InstallPlayer(StandInPlayer(t.work / "args"));
}

const ShownBox kDataFailed{"获取数据失败！", "信息：", DialogIcon::None};
const ShownBox kNoMirror{"未获取到有效的视频镜像地址，无法播放", "在线播放",
                         DialogIcon::Information};
const ShownBox kStartFailed{"启动 FFPlay 失败", "在线播放", DialogIcon::Warning};

// The player rows differ in where they stop. A declined or unavailable download does not end
// playback: the mirror is still requested and the start then fails, which gives two boxes and one
// request. A download that was accepted but failed ends it before the request, so that count is 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackFailureTest,
    ::testing::Values(
        FailureRow{"NoRowSelected",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       t.view.selected.clear();
                   },
                   "",
                   {{"你没有选中视频！", "在线播放", DialogIcon::Warning}},
                   nullptr,
                   0},
        FailureRow{"TwoRowsSelected",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       t.view.selected = {{0, "1"}, {1, "2"}};
                   },
                   "",
                   {{"你选中了多个视频？这怎么播", "在线播放", DialogIcon::Warning}},
                   nullptr,
                   0},
        FailureRow{"EmptyAnswer",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       t.Answer(200, "");
                   },
                   "",
                   {kDataFailed},
                   "获取数据失败",
                   1},
        FailureRow{"NotJson",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       t.Answer(200, "<html>");
                   },
                   "",
                   {kDataFailed},
                   "获取数据失败",
                   1},
        FailureRow{"CodeNot200",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       // The HTTP status is 200 and a mirror is present, yet the code inside the
                       // JSON decides and the answer counts as failed.
                       t.Answer(200, R"({"code":500,"msg":"x","data":{"mirror":"http://m/x"}})");
                   },
                   "",
                   {kDataFailed},
                   "获取数据失败",
                   1},
        FailureRow{"NoMirror",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       // From here on the answer itself is valid. A missing, null or empty mirror
                       // gets its own message instead of the one for failed data.
                       t.Answer(200, R"({"code":200,"data":{"dash":{}}})");
                   },
                   "",
                   {kNoMirror},
                   "未获取到有效的视频镜像地址，无法播放",
                   1},
        FailureRow{"NullMirror",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       t.Answer(200, R"({"code":200,"data":{"mirror":null}})");
                   },
                   "",
                   {kNoMirror},
                   "未获取到有效的视频镜像地址，无法播放",
                   1},
        FailureRow{"EmptyMirror",
                   [](OnlinePlaybackTest& t) {
                       WithPlayer(t);
                       t.AnswerMirror("");
                   },
                   "",
                   {kNoMirror},
                   "未获取到有效的视频镜像地址，无法播放",
                   1},
        FailureRow{"PlayerDeclined",
                   [](OnlinePlaybackTest& t) { t.dialogs.QueueAnswer(DialogAnswer::No); },
                   kDigest,
                   {{kOffer, "在线播放", DialogIcon::Question}, kStartFailed},
                   "播放器启动失败",
                   1},
        FailureRow{"PlayerNotOfferedWithoutDigest",
                   [](OnlinePlaybackTest&) {},
                   "",
                   {{"在线播放需要 FFplay 组件。请用系统的软件包管理器安装 FFmpeg（其中包含 "
                     "FFplay，例如：sudo apt install ffmpeg），或在设置中选择使用浏览器播放视频。",
                     "在线播放", DialogIcon::Warning},
                    kStartFailed},
                   "播放器启动失败",
                   1},
        FailureRow{"PlayerDownloadFailed",
                   [](OnlinePlaybackTest& t) { t.dialogs.QueueAnswer(DialogAnswer::Yes); },
                   kDigest,
                   {{kOffer, "在线播放", DialogIcon::Question},
                    {"下载组件失败！", "组件更新", DialogIcon::Warning},
                    {"下载 FFplay 二进制文件失败！", "", DialogIcon::Warning}},
                   "下载组件失败，更新未完成！",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrodot
