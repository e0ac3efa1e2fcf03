/*
 * Runs the whole update check against a local fake service and watches where its results go: the
 * recorded dialogs, the announcement box and the callback that ends the program. A test sets the
 * service's answer, puts component files into the program folder and queues the user's reply
 * before it calls Run. The check is finished when Run returns, so the results can be read straight
 * away.
 */
#include "update/update_checker.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "service_client/announcement_box.h"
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

// Content of the ffmpeg already in place. It need not fit the digest below, because Run hands that
// digest to the checker ready-made.
constexpr const char* kInstalledFfmpeg = "installed ffmpeg\n";
constexpr const char* kInstalledFfmpegMd5 = "0d6f9e2a3a1b1d4c0f2b6b0e8a8c1f10";  // any digest
constexpr const char* kNewBuild = "component bytes v2\n";
// MD5 of exactly kNewBuild, newline included. The download check and the ffplay comparison both
// rest on it, so the two constants change together.
constexpr const char* kNewBuildMd5 = "2ddef5226d4197922a9e1a73859f772a";

// Keeps the announcements in the order they arrive. Texts returns a copy made under the lock, so a
// caller can go on comparing it even if ShowAnnouncement is called from another thread.
class RecordingAnnouncement final : public AnnouncementBox {
  public:
    void ShowAnnouncement(const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

class UpdateCheckerTest : public ::testing::Test {
  protected:
    UpdateCheckerTest() {
        logger.SetSink(&log);
        // The build comes from the same server as the update answer, so a download would also show
        // in that server's request count.
        fake.server().On("GET", "/c/build",
                         test::FakeResponse{200, kNewBuild, "application/octet-stream"});
    }

    void Answer(int status, const std::string& body) {
        // The lambda runs later, when the request comes in, so it holds its own copies of status
        // and body.
        fake.Answer("update", [status, body](const test::ServiceRequest&) {
            return test::FakeResponse{status, body, "application/json"};
        });
    }
    // An answer that offers nothing new unless the test says otherwise.
    void AnswerWithData(const std::string& data, const std::string& msg = "") {
        // data is the inside of the JSON object without its braces, and nothing is escaped here.
        // Passing "new_ver":6.4 as data with no msg sends
        // {"code":200,"msg":"","data":{"new_ver":6.4}}.
        Answer(200, R"({"code":200,"msg":")" + msg + R"(","data":{)" + data + "}}");
    }
    std::string BuildUrl() { return fake.server().BaseUrl() + "/c/build"; }

    void Run() {
        // Only the ffmpeg digest is handed in; for ffplay the checker has to look at the file
        // itself.
        UpdateChecker checker({.programFolder = folder.path(), .ffmpegDigest = kInstalledFfmpegMd5},
                              service, updater, dialogs, announcement, [this] { ++endCalls; });
        checker.RunUpdateCheck();
    }

    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        // Addresses opened in the browser are records too, so they would appear in this list along
        // with the dialog texts.
        for (const auto& record : dialogs.Records()) texts.push_back(record.text);
        return texts;
    }

    test::TempDir folder;
    test::TempDir tmp;
    test::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    test::ScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
    test::FakeParsingService fake;
    DefaultHttpClient http;
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    // Uses fake, http and settings, so it has to be declared after them.
    ParseService service{http, settings, test::TestIdentity(fake.Endpoint())};
    SystemClock clock;
    Logger logger{clock};
    test::LogLines log;
    test::RecordingDialogs dialogs;
    RecordingAnnouncement announcement;
    ComponentUpdater updater{folder.path(), logger, dialogs};
    // How often the checker asked for the program to end.
    int endCalls = 0;
};

// 6.5 is the offered version and 6.4 the running one. The text is compared whole, so the \r\n
// pairs count, as does the question following 6.4 directly.
const std::string kNewVersionQuestion = "发现新版本！\r\n最新版本: 6.5\r\n当前版本: 6.4是否下载？";

TEST_F(UpdateCheckerTest, AsksTheBuiltInEndpointWithTheBareForm) {
    AnswerWithData("");
    Run();
    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw.method, "POST");
    EXPECT_EQ(requests[0].raw.body, "do=update");
    // The update request must not introduce itself with this agent string.
    EXPECT_NE(requests[0].raw.Header("User-Agent"), "Ferrodot/6.4 (Test OS)");
}

TEST_F(UpdateCheckerTest, NothingNewShowsNothingAndHidesTheAnnouncement) {
    test::WriteFile(folder / "ffmpeg", kInstalledFfmpeg);
    // Both offers equal what is already here: 6.4 is the running version, and the digest is the
    // one Run passes in.
    AnswerWithData(std::string(R"("new_ver":6.4,"ffmpeg_md5":")") + kInstalledFfmpegMd5 + "\"");
    Run();
    EXPECT_EQ(dialogs.Count(), 0u);
    // An empty msg is not skipped; it reaches the box as exactly one call with an empty string.
    EXPECT_EQ(announcement.Texts(), std::vector<std::string>{""});
    EXPECT_EQ(endCalls, 0);
}

TEST_F(UpdateCheckerTest, TheAnnouncementIsShown) {
    AnswerWithData("", "维护通知");
    Run();
    EXPECT_EQ(announcement.Texts(), std::vector<std::string>{"维护通知"});
}

TEST_F(UpdateCheckerTest, UnusableAnswersGoToTheAnnouncementBox) {
    // An empty body counts as not fetched, whether the status is 200 or 500, while a body that is
    // not JSON counts as a parse failure.
    const struct {
        int status;
        const char* body;
        const char* shown;
    } cases[] = {
        {200, "", "获取更新信息失败！"},
        {500, "", "获取更新信息失败！"},
        {200, "<html>busy</html>", "解析更新数据失败！"},
    };
    for (const auto& c : cases) {
        // Each case gets its own box, so Texts holds just the message of this run.
        RecordingAnnouncement box;
        Answer(c.status, c.body);
        UpdateChecker checker({.programFolder = folder.path(), .ffmpegDigest = {}}, service,
                              updater, dialogs, box, [this] { ++endCalls; });
        checker.RunUpdateCheck();
        EXPECT_EQ(box.Texts(), std::vector<std::string>{c.shown}) << c.body;
    }
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(endCalls, 0);
}

TEST_F(UpdateCheckerTest, ACodeOtherThan200EndsTheCheckWithItsNumber) {
    test::WriteFile(folder / "ffmpeg", kInstalledFfmpeg);
    // The HTTP status is 200 and the 403 stands in the JSON. The data offers version 9 and another
    // digest, so a single dialog proves that the check stopped at the code.
    Answer(200, R"({"code":403,"msg":"禁止","data":{"new_ver":9,"ffmpeg_md5":"x"}})");
    Run();
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, "获取更新信息失败: 403");
    EXPECT_EQ(dialogs.Last().caption, "检查更新");
    EXPECT_EQ(dialogs.Last().icon, DialogIcon::Warning);
    // The msg is dropped as well: the box gets no call at all, not even one with an empty text.
    EXPECT_TRUE(announcement.Texts().empty());
    EXPECT_EQ(endCalls, 0);
}

// One row of the table below: what the service offers, how the user answers, and what must follow.
struct NewVersionCase {
    const char* name;
    // Sent as a JSON string, not a boolean. Only the exact text true makes the update mandatory.
    const char* force;
    const char* url;
    DialogAnswer answer;
    const char* opened;  // nullptr: no browser
    // True after an accepted offer, and after a forced one that was declined.
    bool ends;
};

class NewVersionTest : public UpdateCheckerTest,
                       public ::testing::WithParamInterface<NewVersionCase> {};

TEST_P(NewVersionTest, AsksAndEndsOrGoesOn) {
    const NewVersionCase& c = GetParam();
    test::WriteFile(folder / "ffmpeg", kInstalledFfmpeg);
    // This ffmpeg digest differs from the installed one in every case, so a check that gets as far
    // as the components leaves the ffmpeg question as its trace.
    AnswerWithData(std::string(R"("new_ver":6.5,"force":")") + c.force + R"(","url":")" + c.url +
                   R"(","ffmpeg_md5":"ffffffffffffffffffffffffffffffff")");
    // Just the version question has an answer queued. Where the ffmpeg question follows, it must
    // still be the last record.
    dialogs.QueueAnswer(c.answer);

    Run();

    const auto records = dialogs.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].text, kNewVersionQuestion);
    EXPECT_EQ(records[0].caption, "检查更新");
    EXPECT_EQ(records[0].buttons, DialogButtons::YesNo);
    // Browser openings are recorded among the dialogs, so they are picked out by kind; the list
    // must hold one address or none.
    std::vector<std::string> opened;
    for (const auto& r : records)
        if (r.kind == test::RecordedDialog::Kind::OpenInBrowser) opened.push_back(r.text);
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    EXPECT_EQ(endCalls, c.ends ? 1 : 0);
    // Going on reaches the component questions; ending asks nothing more.
    const bool askedFfmpeg = records.back().text == "发现新版本的 FFmpeg, 是否更新?";
    EXPECT_EQ(askedFfmpeg, !c.ends);
}

// In the last row the user accepts a file: address: nothing is opened, yet the program still ends.
// Each name becomes part of a test name, which GoogleTest requires to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewVersionTest,
    ::testing::Values(NewVersionCase{"ForcedDeclined", "true", "https://site.test/new",
                                     DialogAnswer::No, nullptr, true},
                      NewVersionCase{"ForcedAccepted", "true", "https://site.test/new",
                                     DialogAnswer::Yes, "https://site.test/new", true},
                      NewVersionCase{"OptionalAccepted", "false", "http://site.test/new",
                                     DialogAnswer::Yes, "http://site.test/new", true},
                      NewVersionCase{"OptionalDeclined", "false", "https://site.test/new",
                                     DialogAnswer::No, nullptr, false},
                      NewVersionCase{"ForceMustBeExactlyTrue", "TRUE", "https://site.test/new",
                                     DialogAnswer::No, nullptr, false},
                      NewVersionCase{"OnlyWebAddressesAreOpened", "false", "file:///etc/passwd",
                                     DialogAnswer::Yes, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckerTest, AnUpperCaseDigestAsksAndTheDownloadStillVerifies) {
    test::WriteFile(folder / "ffmpeg", kInstalledFfmpeg);
    // The offered digest is kNewBuildMd5 in upper case. It differs from the installed one, so the
    // question comes, and the check after the download must ignore case to accept the file.
    AnswerWithData(
        R"("new_ver":6.4,"ffmpeg_md5":"2DDEF5226D4197922A9E1A73859F772A","ffmpeg_bin":")" +
        BuildUrl() + "\"");
    dialogs.QueueAnswer(DialogAnswer::Yes);

    Run();

    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"发现新版本的 FFmpeg, 是否更新?"});
    EXPECT_EQ(test::ReadFile(folder / "ffmpeg"), kNewBuild);
    EXPECT_TRUE(log.Has("INFO] 组件 ffmpeg 更新成功！"));
}

TEST_F(UpdateCheckerTest, AFailedComponentUpdateSaysSoTwice) {
    test::WriteFile(folder / "ffplay", "installed ffplay\n");
    // The offered digest does not fit the build being served, so the accepted download is refused:
    // the checksum message comes first, then the general one, and the old file stays in place.
    AnswerWithData(R"("ffplay_md5":"00000000000000000000000000000000","ffplay_bin":")" +
                   BuildUrl() + "\"");
    dialogs.QueueAnswer(DialogAnswer::Yes);

    Run();

    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"发现新版本的 FFplay, 是否更新?",
                                                       "下载文件校验失败！", "更新失败!"}));
    EXPECT_EQ(dialogs.Last().caption, "更新");
    EXPECT_EQ(dialogs.Last().icon, DialogIcon::Warning);
    EXPECT_EQ(test::ReadFile(folder / "ffplay"), "installed ffplay\n");
}

TEST_F(UpdateCheckerTest, TheFfplayDigestIsTakenNow) {
    // The installed file already has the bytes of the offered build, so hashing it gives the
    // offered digest and no question comes.
    test::WriteFile(folder / "ffplay", kNewBuild);
    AnswerWithData(std::string(R"("ffplay_md5":")") + kNewBuildMd5 + R"(","ffplay_bin":")" +
                   BuildUrl() + "\"");
    Run();
    EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(UpdateCheckerTest, OnlyTheProgramFoldersOwnComponentsAreOffered) {
    // Neither component lies in the program folder (the system's may be on PATH).
    AnswerWithData(R"("ffmpeg_md5":"11111111111111111111111111111111","ffmpeg_bin":")" +
                   BuildUrl() + R"(","ffplay_md5":"22222222222222222222222222222222")");
    Run();
    EXPECT_EQ(dialogs.Count(), 0u);
    // The one request is the update query itself, so nothing was downloaded.
    EXPECT_EQ(fake.server().RequestCount(), 1u);
}

TEST_F(UpdateCheckerTest, AnOfferWithoutDigestIsNotTaken) {
    test::WriteFile(folder / "ffmpeg", kInstalledFfmpeg);
    // An installed ffmpeg and a download address are not enough: without ffmpeg_md5 there is
    // nothing to compare, and no question is asked.
    AnswerWithData(R"("ffmpeg_bin":")" + BuildUrl() + "\"");
    Run();
    EXPECT_EQ(dialogs.Count(), 0u);
}

}  // namespace
}  // namespace ferrodot
