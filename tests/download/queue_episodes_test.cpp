/*
 * Checks how chosen rows of a video list become download tasks, with real parsing, preferences and
 * task table but a local HTTP server in place of the service. A test sets the server's answers,
 * runs a batch, then compares the requests sent, the table's rows, the log lines, the dialogs and
 * the window's start and end events. QueueEpisodes has done its work when it returns, so most
 * tests check straight after it; EpisodeQueuer runs a batch in the background and serves the tests
 * of overlap and closing. Answers must be set before the batch that asks for them.
 */
#include "download/queue_episodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/preferences.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "download/batch_report.h"
#include "download/download_archive.h"
#include "download/expected_size.h"
#include "download/task_table.h"
#include "net/http_client.h"
#include "net/url_encoding.h"
#include "service_client/answer_fields.h"
#include "service_client/parse_service.h"
#include "service_client/video_list.h"
#include "support/fake_http_server.h"
#include "support/log_lines.h"
#include "support/memory_user_values.h"
#include "support/raw_tcp_server.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "task_table_fakes.h"

namespace ferrodot {
namespace {

using test::FakeResponse;
using test::RecordedRequest;

// Returns the still encoded value of a form field, or an empty string when the field is missing.
// With "do=auto&p=12&qn=80" and "p", "&p=" is found at 7, so the key starts at 8, the next '&' is
// at 12, and 12 - 8 - 2 = 2 characters, "12", are returned.
std::string FormField(const std::string& body, const std::string& name) {
    const std::string key = name + "=";
    // Searching with the leading '&' keeps "p=" from matching the tail of a longer field name. The
    // first field has no '&' before it, hence the fallback to position 0.
    std::size_t at = body.rfind("&" + key) != std::string::npos ? body.rfind("&" + key) + 1 : 0;
    // Position 0 is only a guess when no "&name=" was found; this check turns a wrong guess into
    // an empty result.
    if (body.compare(at, key.size(), key) != 0) return {};
    const std::size_t end = body.find('&', at);
    // For the last field there is no closing '&', and npos as the length takes the rest of the
    // body.
    return body.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
}

// Stands in for the window and keeps its events as short texts in order of arrival. A batch
// started through EpisodeQueuer may report from another thread while the test reads, so the list
// is used under the mutex alone.
class RecordingQueueWindow final : public QueueWindow {
  public:
    void BatchStarted(QueueButton batch) override { Record(Name(batch) + " started"); }
    // Any end other than Done is written as "table full", so the expected texts tell just these
    // two outcomes apart.
    void BatchEnded(QueueButton batch, BatchEnd end) override {
        Record(Name(batch) + (end == BatchEnd::Done ? " ended" : " ended, table full"));
    }
    // Returns a copy made under the lock, which the test can compare while further events arrive.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    static std::string Name(QueueButton batch) {
        return batch == QueueButton::DownloadAll ? "all" : "selected";
    }
    void Record(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Mutable so that the const Events() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

std::string DashAnswer(int p, const std::string& subtitles = "[]") {
    const std::string n = std::to_string(p);
    return R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":"http://v/)" + n +
           R"("},"audio":{"url":"http://a/)" + n + R"("}},"subtitles":)" + subtitles + "}}";
}

// Shared set-up: five rows, with parts 1 to 5 and CIDs 101 to 105, and a server that has a usable
// answer for each of them unless a test says otherwise. Members are built in the order they are
// declared, and several take references to earlier ones, as table does to list, timer and threads,
// so the order must be kept.
class QueueEpisodesTest : public ::testing::Test {
  protected:
    QueueEpisodesTest() : settings(dir / "ferrodot.ini"), logger(clock) {
        preferences.UseEndpoint(server.BaseUrl() + "/api");
        ServiceIdentity identity{"TestKey000000001", "6.4", "UA-test", "https://site",
                                 server.BaseUrl() + "/api"};
        // Built here and not in the member list because the identity needs the address of the
        // server, which is running by now.
        service = std::make_unique<ParseService>(http, preferences, identity);
        logger.SetSink(&log);
        std::vector<VideoRow> rows;
        for (int i = 1; i <= 5; ++i) {
            // The link "a b" holds a space so that the tests can see how it is encoded in the
            // request.
            rows.push_back({std::to_string(i), "第" + std::to_string(i) + "话",
                            std::to_string(100 + i), "", "", "", "a b", i, 5});
        }
        videoList.Replace(rows);
        // Picks the answer by part: first the rate limit, if it is set for that part and not used
        // up, then the test's own entry in answers, then a plain DashAnswer.
        server.On("POST", "/api", [this](const RecordedRequest& r) {
            const int p = std::stoi(FormField(r.body, "p"));
            // The part is compared first, so requests for other parts don't use up the limit. With
            // limitedAsks at 1 the first matching request is refused and the next one gets
            // through. A limitedPart of 0 matches no row, as parts count from 1.
            if (p == limitedPart && limitedAsks-- > 0)
                return FakeResponse{200, limitedAnswer, "application/json"};
            auto it = answers.find(p);
            return it != answers.end() ? FakeResponse{200, it->second, "application/json"}
                                       : FakeResponse{200, DashAnswer(p), "application/json"};
        });
    }

    // Leaves the size client and the download record unset; tests that need them fill in sizes or
    // archive on the returned value.
    QueueParts Parts() {
        return {table, *service, Services{logger, dialogs, preferences, threads, clock}, videoList,
                window};
    }
    // Runs a whole batch on the calling thread. Rows are indexes into videoList from 0, while
    // table.Row() counts from 1.
    void Queue(QueueButton button, std::vector<std::size_t> rows) {
        QueueEpisodes(Parts(), button, rows);
    }
    // Rows of other episodes already in the table.
    void AddOtherRows(int rows) {
        // Each row gets its own CID ("c0", "c1" and so on), because the table refuses a task whose
        // CID is already waiting or running.
        for (int i = 0; i < rows; ++i)
            table.AddTask({.videoUrl = "http://v",
                           .audioUrl = "http://a",
                           .episodeTitle = "t",
                           .title = "x",
                           .cid = "c" + std::to_string(i)});
    }

    test::TempDir dir;
    test::FakeHttpServer server;
    DefaultHttpClient http;
    SettingsStore settings;
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    SystemClock clock;
    Logger logger;
    test::LogLines log;
    test::RecordingDialogs dialogs;
    RecordingQueueWindow window;
    VideoList videoList;
    std::map<int, std::string> answers;
    // The first limitedAsks requests for part limitedPart are answered limitedAnswer.
    int limitedPart = 0;
    // Atomic because the server's handler counts it down while the test's thread may set it.
    std::atomic<int> limitedAsks{0};
    // The retry_after value is the wait in seconds that the log line names; 1 keeps the waiting
    // tests short.
    std::string limitedAnswer =
        R"({"code":-352,"msg":"请求被风控拦截，请稍后再试或设置Cookie","retry_after":1})";
    std::unique_ptr<ParseService> service;
    test::RecordingTaskList list;
    test::RecordingTimer timer;
    BackgroundThreads threads;
    TaskTable table{list, timer, threads};
};

TEST_F(QueueEpisodesTest, EachRowBecomesATaskFromItsStreamAnswer) {
    // Holds both a mirror and separate streams. The mirror must win: its address becomes videoUrl
    // and audioUrl stays empty.
    answers[2] = R"({"code":200,"data":{"title":"作品","mirror":"http://m/2",)"
                 R"("dash":{"video":{"url":"http://v/2"},"audio":{"url":"http://a/2"}}}})";
    // The simplified Chinese entry comes second, so taking simply the first one would fail the
    // check of subtitleUrl below.
    answers[3] = DashAnswer(3, R"([{"lan":"en","subtitle_url":"http://s/en a"},)"
                               R"({"lan":"zh-Hans","subtitle_url":"http://s/hans"}])");
    Queue(QueueButton::DownloadAll, {0, 1, 2});

    ASSERT_EQ(table.count(), 3);
    const Task first = *table.Row(1);
    EXPECT_EQ(first.videoUrl, "http://v/1");
    EXPECT_EQ(first.audioUrl, "http://a/1");
    EXPECT_EQ(first.episodeTitle, "第1话");
    EXPECT_EQ(first.title, "作品");
    EXPECT_EQ(first.cid, "101");
    EXPECT_FALSE(first.mirror);
    EXPECT_EQ(first.origin, TaskOrigin::Manual);
    EXPECT_EQ(first.subtitleUrl, "");
    // What was asked is kept, so that the addresses can be asked for again when they run out.
    EXPECT_EQ(first.source.endpoint, server.BaseUrl() + "/api");
    EXPECT_EQ(first.source.link, "a b");
    EXPECT_EQ(first.source.part, 1);
    EXPECT_EQ(first.source.quality, 80);
    EXPECT_FALSE(first.source.mirrorWish);
    EXPECT_EQ(table.Row(3)->source.part, 3);
    const Task mirror = *table.Row(2);
    EXPECT_EQ(mirror.videoUrl, "http://m/2");
    EXPECT_EQ(mirror.audioUrl, "");
    EXPECT_TRUE(mirror.mirror);
    EXPECT_EQ(table.Row(3)->subtitleUrl,
              server.BaseUrl() + "/api?do=subtitles2srt&url=http%3A%2F%2Fs%2Fhans");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The whole body is compared, so a change in the order of fields, the defaults or the encoding
    // shows here. Letters of the link go out as percent codes and the space as '+': "a b" becomes
    // "%61+%62".
    EXPECT_EQ(requests[0].body,
              "do=auto&url=%61+%62&p=1&qn=80&type=dash&clientkey=TestKey000000001&client=6.4"
              "&cookie=&mirror=0");
    EXPECT_EQ(requests[0].Header("User-Agent"), "UA-test");
    EXPECT_EQ(window.Events(), (std::vector<std::string>{"all started", "all ended"}));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(QueueEpisodesTest, SubtitleChoicePrefersSimplifiedThenFirstWithAddress) {
    // A zh-Hans entry is taken wherever it stands, even with an empty address, which then gives no
    // subtitle although "en" has one. Without zh-Hans the first entry with an address is taken, so
    // an empty "en" gives way to zh-Hant. Conversion is asked for only when the entry taken is
    // zh-Hant and toSimplified is set.
    const struct {
        std::vector<SubtitleEntry> subtitles;
        bool toSimplified;
        std::string chosen;  // the query after "url=", or "" for none
    } cases[] = {
        {{{"en", "e"}, {"zh-Hant", "t"}, {"zh-Hans", "s"}}, false, "s"},
        {{{"en", "e"}, {"zh-Hant", "t"}}, true, "e"},
        {{{"zh-Hant", "t"}}, true, "t&zht2zhs=1"},
        {{{"zh-Hant", "t"}}, false, "t"},
        {{{"en", ""}, {"zh-Hant", "t"}}, false, "t"},
        {{{"en", "e"}, {"zh-Hans", ""}}, false, ""},
        {{}, false, ""},
    };
    const std::string prefix = server.BaseUrl() + "/api?do=subtitles2srt&url=";
    for (const auto& c : cases) {
        const std::string address = ChooseSubtitleAddress(*service, c.subtitles, c.toSimplified);
        // No subtitle means an entirely empty address, not the prefix with nothing after it.
        EXPECT_EQ(address, c.chosen.empty() ? "" : prefix + c.chosen) << c.chosen;
    }
}

TEST_F(QueueEpisodesTest, ABatchThatWouldPassAHundredRowsIsRefusedWhole) {
    AddOtherRows(95);
    // Row 0 is named twice and counts twice: 95 + 6 = 101 is over the limit of 100. The count is
    // made before any request and before duplicates are looked for.
    Queue(QueueButton::DownloadSelected, {0, 1, 2, 3, 4, 0});
    EXPECT_EQ(table.count(), 95);
    EXPECT_EQ(server.RequestCount(), 0u);
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].text, "总任务数量已到达上限，请重启本程序");
    EXPECT_EQ(dialogs.Records()[0].icon, DialogIcon::Information);
    EXPECT_EQ(window.Events(),
              (std::vector<std::string>{"selected started", "selected ended, table full"}));

    // The edge of the limit: 95 + 5 = 100 still fits.
    Queue(QueueButton::DownloadSelected, {0, 1, 2, 3, 4});
    EXPECT_EQ(table.count(), 100);
}

// The first run must claim its five places before its answers arrive. If only rows already in the
// table counted, both runs would see 95 + 5 = 100 and go ahead; with the claim the second sees 105
// and is refused.
TEST_F(QueueEpisodesTest, TwoRunsCannotBothTakeTheLastRows) {
    AddOtherRows(95);
    test::Gate firstAnswer;
    std::atomic<int> asked = 0;
    server.On("POST", "/api", [&](const RecordedRequest& r) {
        // Only the very first request is held back; later ones are answered at once.
        if (++asked == 1) firstAnswer.Wait();
        return FakeResponse{200, DashAnswer(std::stoi(FormField(r.body, "p"))), "application/json"};
    });
    EpisodeQueuer first(Parts());
    first.Start(QueueButton::DownloadAll, {0, 1, 2, 3, 4});
    while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Returns while the gate is still closed, which shows that the refusal doesn't wait for the
    // other run.
    Queue(QueueButton::DownloadSelected, {0, 1, 2, 3, 4});  // while the first still waits
    // Must come before WaitForAll, or the first run would wait for its answer and the test for the
    // run, forever.
    firstAnswer.Open();
    first.WaitForAll();

    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].text, "总任务数量已到达上限，请重启本程序");
    EXPECT_EQ(table.count(), 100);
    EXPECT_TRUE(log.Messages().empty());
}

// Rows 1, 3 and 4 fail in different ways, two by a refusal from the service and one by an
// unreadable answer. Each is asked for once, gets one log line and goes into a single dialog at
// the end of the batch.
TEST_F(QueueEpisodesTest, EachRefusalIsSaidAndTheRestOfTheBatchIsQueued) {
    answers[1] = R"({"code":-10403,"msg":"大会员专享限制"})";
    answers[3] = R"({"code":-10403,"msg":"抱歉您所在地区不可观看！"})";
    answers[4] = "not json";
    Queue(QueueButton::DownloadAll, {0, 1, 2, 3, 4});
    EXPECT_EQ(table.count(), 2);
    // Table rows are numbered without gaps, so the second episode, the first to succeed, is row 1.
    EXPECT_EQ(table.Row(1)->cid, "102");
    EXPECT_EQ(table.Row(2)->cid, "105");
    EXPECT_EQ(server.RequestCount(), 5u);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"WARN] “第1话” 加入队列失败：大会员专享限制",
                                        "WARN] “第3话” 加入队列失败：抱歉您所在地区不可观看！",
                                        "WARN] “第4话” 加入队列失败：解析返回数据失败！"}));
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              "以下 3 个视频未能加入队列：\n“第1话”：大会员专享限制\n"
              "“第3话”：抱歉您所在地区不可观看！\n“第4话”：解析返回数据失败！");
    EXPECT_EQ(window.Events().back(), "all ended");
}

TEST(BatchReportText, NamesTenRefusalsCountsTheRestAndTheRecordedOnes) {
    // With nothing to report there is no text at all, and so no dialog to show.
    EXPECT_EQ(BatchReportText({}), std::nullopt);
    EXPECT_EQ(BatchReportText({.archived = 3}), "3 个视频已在下载记录中，已跳过");
    BatchReport report{.archived = 1};
    // Twelve refusals against a limit of ten named lines: 1 to 10 are listed and 12 - 10 = 2 are
    // only counted. The sentence about recorded videos follows after an empty line.
    for (int i = 1; i <= 12; ++i) report.refused.push_back(std::to_string(i));
    EXPECT_EQ(BatchReportText(report),
              "以下 12 个视频未能加入队列：\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n……另有 2 个"
              "\n\n1 个视频已在下载记录中，已跳过");
}

TEST_F(QueueEpisodesTest, ARateLimitIsWaitedOutAndTheBatchGoesOn) {
    limitedPart = 2;
    limitedAsks = 1;
    Queue(QueueButton::DownloadAll, {0, 1, 2});
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(table.Row(2)->videoUrl, "http://v/2");
    // Three rows plus one repeat: part 2 is asked for again after the wait.
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"WARN] 视频网站限制了访问频率，1 秒后继续"}));

    // A limit that stays is waited out three times, then the rest of the batch would fare no
    // better: it stops, and says so.
    limitedAsks = 100;
    // These rows are parts 4, 2 and 5. Part 4 is queued, part 2 stays limited, and part 5 is never
    // asked for.
    Queue(QueueButton::DownloadAll, {3, 1, 4});
    EXPECT_EQ(table.count(), 4);
    // Four requests from before, one for part 4, and four for part 2: the first try and one after
    // each of the three waits.
    EXPECT_EQ(server.RequestCount(), 4u + 1 + 4);
    // One line from the first batch, three waits, the refusal of part 2 and the stop of the batch:
    // 1 + 3 + 1 + 1 = 6, so the last two are at indexes 4 and 5.
    ASSERT_EQ(log.Messages().size(), 6u);
    EXPECT_EQ(log.Messages()[4],
              "WARN] “第2话” 加入队列失败：请求被风控拦截，请稍后再试或设置Cookie");
    EXPECT_EQ(log.Messages()[5], "WARN] 请求被风控拦截，其余视频未加入队列");
    // Only the row that was asked for and refused is listed; the row skipped by the stop is not
    // counted here.
    EXPECT_EQ(dialogs.Last().text,
              "以下 1 个视频未能加入队列：\n“第2话”：请求被风控拦截，请稍后再试或设置Cookie");
    // A batch stopped by the limit still ends as Done, not as "table full".
    EXPECT_EQ(window.Events().back(), "all ended");
}

// Destroying the queuer must break off a wait in progress. If it waited out the 600 seconds,
// leaving the inner scope would take that long.
TEST_F(QueueEpisodesTest, AWaitForTheAccessRateEndsWithTheQueuer) {
    limitedPart = 1;
    limitedAsks = 100;
    limitedAnswer = R"({"code":-352,"msg":"风控","retry_after":600})";
    {
        EpisodeQueuer queuer(Parts());
        queuer.Start(QueueButton::DownloadAll, {0, 1});
        // Waits up to 1000 × 10 ms = 10 seconds for the log line which shows that the queuer has
        // begun its wait.
        for (int i = 0; i < 1000 && log.Messages().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(log.Messages(),
                  (std::vector<std::string>{"WARN] 视频网站限制了访问频率，600 秒后继续"}));
    }  // the program closes: the queuer is asked to end and waited for
    EXPECT_EQ(table.count(), 0);
    // The interrupted row isn't tried again after the stop, and the second row isn't started.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(QueueEpisodesTest, NoSelectionQueuesNothingAndEnablesTheButtons) {
    EpisodeQueuer queuer(Parts());
    // An empty selection still reports a start and an end, so a window that disables its buttons
    // on the first gets them back on the second.
    queuer.Start(QueueButton::DownloadSelected, {});
    queuer.WaitForAll();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(window.Events(), (std::vector<std::string>{"selected started", "selected ended"}));
}

TEST_F(QueueEpisodesTest, EachRowAsksForItsOwnPartOfItsOwnLinkWithTheWishesOfNow) {
    // One parse of two links: two parts of the first, then the single video of the second.
    videoList.Replace({{"1", "上", "101", "", "", "", "a", 1, 2},
                       {"2", "下", "102", "", "", "", "a", 2, 2},
                       {"3", "另一个", "201", "", "", "", "b", 1, 1}});
    Queue(QueueButton::DownloadAll, {0, 1});
    // Changed between two batches, so the mirror field shows that the preference is read anew and
    // not kept from the first batch.
    settings.WriteIni("下载", "允许从镜像进行下载", "真");
    Queue(QueueButton::DownloadSelected, {2});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // FormField doesn't decode, so the links are compared in their encoded form: "a" is "%61" and
    // "b" is "%62".
    const std::pair<std::string, std::string> expected[] = {
        {"%61", "1"}, {"%61", "2"}, {"%62", "1"}};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(FormField(requests[i].body, "url"), expected[i].first) << i;
        EXPECT_EQ(FormField(requests[i].body, "p"), expected[i].second) << i;
    }
    EXPECT_EQ(FormField(requests[1].body, "mirror"), "0");
    EXPECT_EQ(FormField(requests[2].body, "mirror"), "1");
    ASSERT_EQ(table.count(), 3);
    // The part count comes from the row itself; the answers here name none.
    EXPECT_EQ(table.Row(2)->parts, 2);
    EXPECT_EQ(table.Row(3)->cid, "201");
    EXPECT_EQ(table.Row(3)->parts, 1);
}

TEST_F(QueueEpisodesTest, ARefusedDuplicateIsLoggedAndTheRunGoesOn) {
    test::Gate release;
    // The worker reports that it has begun and then blocks on the gate, which keeps CID 101 active
    // for as long as the batch runs.
    table.SetWorkerBody([&](WorkerLink link) {
        link.Begin(std::chrono::system_clock::now());
        release.Wait();
        link.Finish(TaskState::Finished(0));
    });
    table.AddTask({.videoUrl = "http://v",
                   .audioUrl = "http://a",
                   .episodeTitle = "第1话",
                   .title = "作品",
                   .cid = "101"});
    table.StartNext();
    while (!table.Row(1)->active) std::this_thread::yield();
    Queue(QueueButton::DownloadAll, {0, 1});
    // The running task plus the row with CID 102; the row with CID 101 was turned away by the
    // table.
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.Row(2)->cid, "102");
    EXPECT_TRUE(log.Has("WARN] 加入队列失败，可能队列中已有相同任务(CID:101)"));
    release.Open();
    // The worker uses the gate by reference, so the test waits for its final status before the
    // gate goes out of scope.
    EXPECT_TRUE(list.WaitForStatus(1, "已完成（耗时 0s）"));
}

TEST_F(QueueEpisodesTest, TasksCarryEveryLanguageAndTheAddressesOfTheirExtras) {
    // "ja" has no address and must be missing from the task's list, while the other two keep the
    // order of the answer.
    answers[3] = DashAnswer(3, R"([{"lan":"en","subtitle_url":"http://s/en"},)"
                               R"({"lan":"zh-Hans","subtitle_url":"http://s/hans"},)"
                               R"({"lan":"ja","subtitle_url":""}])");
    Queue(QueueButton::DownloadSelected, {2});
    const Task task = *table.Row(1);
    const std::string api = server.BaseUrl() + "/api";
    EXPECT_EQ(task.extras.subtitles,
              (std::vector<SubtitleSource>{
                  {"en", api + "?do=subtitles2srt&url=http%3A%2F%2Fs%2Fen"},
                  {"zh-Hans", api + "?do=subtitles2srt&url=http%3A%2F%2Fs%2Fhans"}}));
    // Fields the row has no value for are sent empty and not left out; only the CID is known here.
    EXPECT_EQ(task.extras.mediaInfoUrl, api + "?do=media_info&avid=&bvid=&cid=103&epid=&ssid=");
    EXPECT_EQ(task.extras.danmakuUrl, api + "?do=danmaku&cid=103");
    EXPECT_EQ(task.extras.folder, "");
    EXPECT_EQ(task.extras.nfo, "");
}

TEST_F(QueueEpisodesTest, WishesGoOutAndALowerQualityIsLogged) {
    settings.Set(setting::kVideoCodec, "HEVC");
    preferences.SetOutputFormat("mkv");
    preferences.SetQuality("4K");
    // Names a quality of 80, below the 4K asked for, which the log line gives as 1080P along with
    // the note.
    answers[1] = R"({"code":200,"data":{"title":"作品","quality":80,"quality_note":"需要大会员",)"
                 R"("dash":{"video":{"url":"http://v/1"},"audio":{"url":"http://a/1"}}}})";
    Queue(QueueButton::DownloadSelected, {0, 1});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Searched for as one piece up to "&clientkey=", so the order of the wishes and their place
    // after the type are checked too.
    EXPECT_NE(requests[0].body.find("&type=dash&codec=hevc&container=mkv&clientkey="),
              std::string::npos);
    // A task keeps them for asking again when its addresses run out.
    ASSERT_TRUE(table.Row(1));
    EXPECT_EQ(table.Row(1)->source.wishes, (StreamWishes{"hevc", "mkv"}));
    EXPECT_TRUE(log.Has("WARN] “第1话”：优先清晰度 4K 不可用，已使用 1080P（需要大会员）"));
    EXPECT_EQ(log.Messages().size(), 1u);  // the second answer names no quality: nothing said
}

TEST_F(QueueEpisodesTest, ASeasonGoesIntoTheLibraryLayoutWhenAsked) {
    const std::string jpeg("\xFF\xD8\xFF\xE0 poster", 11);
    server.On("GET", "/poster.jpg", FakeResponse{200, jpeg, "image/jpeg"});
    preferences.SetSaveFolder(dir / "save");
    // Describes a season of two episodes with air dates and a cover on the test server. It also
    // holds the streams, so one answer feeds both the task and the library files.
    const std::string season =
        R"({"code":200,"data":{"title":"番剧","bangumi":true,"season_id":7,"year":2020,)"
        R"("plot":"简介","cover":")" +
        server.BaseUrl() +
        R"(/poster.jpg","list":[{"name":"第1话","cid":101,"episode_id":401,"aired":"2020-01-04"},)"
        R"({"name":"第2话","cid":102,"episode_id":402,"aired":"2020-01-11"}],)"
        R"("dash":{"video":{"url":"http://v/2"},"audio":{"url":"http://a/2"}}}})";
    answers[2] = season;
    Queue(QueueButton::DownloadSelected, {1});
    EXPECT_EQ(table.Row(1)->extras.folder, "");  // the layout is off by default

    settings.Set(setting::kLibraryLayout, true);
    Queue(QueueButton::DownloadSelected, {1});
    ASSERT_EQ(table.count(), 1);  // the same CID is refused while the first one waits
    // Stopping the waiting task frees its CID; without this the third batch would be refused like
    // the second.
    table.StopTask(1);
    Queue(QueueButton::DownloadSelected, {1});
    // The newest task is the last row, whatever became of the stopped one.
    const Task task = *table.Row(table.count());
    EXPECT_EQ(task.extras.folder, "番剧 (2020)/Season 01");
    EXPECT_EQ(task.episodeTitle, "番剧 - S01E02 - 第2话");
    EXPECT_NE(task.extras.nfo.find("<aired>2020-01-11</aired>"), std::string::npos);
    EXPECT_NE(task.extras.nfo.find("<episode>2</episode>"), std::string::npos);
    // The episode and season numbers, 402 and 7, come from the answer, as the row holds only the
    // CID.
    EXPECT_EQ(task.extras.mediaInfoUrl,
              server.BaseUrl() + "/api?do=media_info&avid=&bvid=&cid=102&epid=402&ssid=7");
    const std::string series = dir / "save/番剧 (2020)";
    // The series date is that of the first episode, 2020-01-04, although only the second one was
    // queued.
    EXPECT_NE(test::ReadFile(series + "/tvshow.nfo").find("<premiered>2020-01-04</premiered>"),
              std::string::npos);
    EXPECT_EQ(test::ReadFile(series + "/poster.jpg"), jpeg);
    // One cover serves as both pictures, copied byte for byte.
    EXPECT_EQ(test::ReadFile(series + "/fanart.jpg"), jpeg);
}

TEST_F(QueueEpisodesTest, ASaveFolderThatCannotBeWrittenQueuesNothingAndSaysWhy) {
    // A plain file where a folder would be needed, so that "file/videos" below it cannot exist.
    test::WriteFile(dir / "file", "x");
    const struct {
        std::string folder;
        std::string reason;
    } cases[] = {
        // No one may make files in the kernel's folders, not even root.
        {"/sys/kernel/ferrodot-save", "没有写入权限"},
        {dir / "file/videos", "保存位置不存在"},
    };
    for (const auto& c : cases) {
        preferences.SetSaveFolder(c.folder);
        // Dialogs add up over the cases, so each case is checked against the count before it.
        const std::size_t shown = dialogs.Records().size();
        Queue(QueueButton::DownloadAll, {0, 1});
        EXPECT_EQ(table.count(), 0) << c.folder;
        // The folder is tried before the service is asked, so a bad folder costs no request.
        EXPECT_EQ(server.RequestCount(), 0u) << c.folder;
        ASSERT_EQ(dialogs.Records().size(), shown + 1) << c.folder;
        const test::RecordedDialog box = dialogs.Records().back();
        EXPECT_EQ(box.text, "保存位置无法写入文件：\n" + c.folder + "\n（" + c.reason +
                                "）\n请换一个保存位置后再下载。");
        EXPECT_EQ(box.icon, DialogIcon::Warning);
        EXPECT_TRUE(log.Has("WARN] 保存位置无法写入（" + c.reason + "）：" + c.folder));
        EXPECT_EQ(window.Events().back(), "all ended");
    }
}

TEST_F(QueueEpisodesTest, SizesAreAskedAsTheDownloaderAsksAndARoomyFolderIsNotWarnedOf) {
    // Each stream is 1000 bytes; its server tells the size when asked with HEAD.
    server.On("GET", "/stream", FakeResponse{200, std::string(1000, 'x'), "video/mp4"});
    const std::string stream = server.BaseUrl() + "/stream";
    for (int p = 1; p <= 5; ++p) {
        answers[p] = R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":")" + stream +
                     R"("},"audio":{"url":")" + stream + R"("}}}})";
    }
    preferences.SetSaveFolder(dir.path());
    QueueParts parts = Parts();
    // Giving the batch a client for sizes is what turns on the size questions; Parts() leaves them
    // off.
    parts.sizes = &http;
    QueueEpisodes(parts, QueueButton::DownloadAll, {0, 1, 2, 3, 4});
    EXPECT_EQ(table.count(), 5);
    EXPECT_TRUE(dialogs.Records().empty());
    EXPECT_TRUE(log.Messages().empty());
    std::vector<RecordedRequest> heads;
    for (const RecordedRequest& r : server.Requests()) {
        if (r.method == "HEAD") heads.push_back(r);
    }
    // The first three tasks stand for the batch.
    ASSERT_EQ(heads.size(), 6u);
    EXPECT_EQ(heads[0].Header("Referer"), "https://site/");
    EXPECT_EQ(heads[0].Header("User-Agent").empty(), false);

    std::vector<TaskRequest> tasks;
    for (int row = 1; row <= 5; ++row) tasks.push_back(*table.Row(row));
    // Each task asked about has 1000 + 1000 bytes, and their average stands for all: 5 × 2000 =
    // 10000.
    EXPECT_EQ(ExpectedBytes(http, tasks, "https://site/"), 5 * 2000u);
    tasks[0].videoUrl = server.BaseUrl() + "/none";  // a server without sizes is passed over
    // The first task drops out of the average, but the total still covers five tasks at the 2000
    // bytes of the others.
    EXPECT_EQ(ExpectedBytes(http, tasks, "https://site/"), 5 * 2000u);
    // With no size known at all the result is nullopt, not 0, so "unknown" can't be taken for
    // "needs no space".
    EXPECT_EQ(ExpectedBytes(http, {tasks[0]}, "https://site/"), std::nullopt);
}

// Closing the program while the size questions of a batch wait on a server that never answers:
// the questions end at once instead of after their time-out.
TEST(ExpectedSizeTest, AStopEndsTheSizeQuestionsAtOnce) {
    using namespace std::chrono_literals;
    std::atomic<int> asked{0};
    std::atomic<bool> testDone{false};
    test::RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        ++asked;
        test::HoldUntilPeerCloses(socket, testDone);  // no answer
    });
    // Declared after the server and so destroyed before it: the held connection is let go first,
    // even when an assertion ends the test early.
    const test::ReleaseAtEnd release(testDone);

    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/stream";
    // Six questions could be asked, yet they go out one at a time, so exactly one is pending when
    // the stop comes.
    const std::vector<TaskRequest> tasks(3, TaskRequest{.videoUrl = url, .audioUrl = url});
    DefaultHttpClient http;
    std::stop_source closing;
    // A time-out far beyond any test: only the stop can end the question early.
    auto result = std::async(std::launch::async, [&] {
        return ExpectedBytes(http, tasks, "https://site/", closing.get_token(), 3600);
    });
    // Waits up to 3000 × 10 ms = 30 seconds for the first question, so that the stop hits a
    // request in progress and not one yet to start.
    for (int i = 0; i < 3000 && asked == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(asked, 1);
    closing.request_stop();
    // 60 seconds is generous for a slow machine yet far below the time-out of 3600, so only the
    // stop can explain a result by then.
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready) << "closing waits for the server";
    EXPECT_EQ(result.get(), std::nullopt);
    EXPECT_EQ(asked, 1) << "nothing more is asked after the stop";
}

// The stream answer of part `p` of a video of a list: BV1aa has two parts, BV1bb one, BV1cc is
// gone.
FakeResponse ListVideoAnswer(const RecordedRequest& request) {
    const std::string url = UrlDecode(FormField(request.body, "url"));
    const std::string p = FormField(request.body, "p");
    const std::string dash = R"("dash":{"video":{"url":"http://v/)" + url.substr(url.size() - 5) +
                             "-" + p + R"("},"audio":{"url":"http://a/)" + p + R"("}})";
    std::string body;
    // Every part of this video gets the same list of both parts; only the stream addresses differ
    // with p.
    if (url.ends_with("BV1aa")) {
        body = R"({"code":200,"data":{"title":"甲视频","videos":2,"list":[)"
               R"({"name":"上","cid":201,"avid":11,"bvid":"BV1aa"},)"
               R"({"name":"下","cid":202,"avid":11,"bvid":"BV1aa"}],)" +
               dash + "}}";
    } else if (url.ends_with("BV1bb")) {
        body = R"({"code":200,"data":{"title":"乙视频","videos":1,"list":[)"
               R"({"name":"乙视频","cid":301,"avid":12,"bvid":"BV1bb"}],)" +
               dash + "}}";
    } else {
        body = R"({"code":-404,"msg":"视频不存在或已被删除"})";
    }
    return FakeResponse{200, body, "application/json"};
}

// Replaces the episode rows with whole videos of a list. These rows have a page link but no CID,
// so the parts of a video become known only from its first answer.
class QueueListVideosTest : public QueueEpisodesTest {
  protected:
    QueueListVideosTest() {
        std::vector<VideoRow> rows{{"1", "甲视频", "", "11", "BV1aa", "https://site/video/BV1aa"},
                                   {"2", "坏视频", "", "13", "BV1cc", "https://site/video/BV1cc"},
                                   {"3", "乙视频", "", "12", "BV1bb", "https://site/video/BV1bb"}};
        for (VideoRow& row : rows) row.listTitle = "收藏夹";
        videoList.Replace(rows);
        // Takes the place of the handler set by the base class, so answers and limitedPart have no
        // effect in these tests.
        server.On("POST", "/api", ListVideoAnswer);
    }
    // Shortens the requests to "BV1aa p=1" and the like, in the order the server got them.
    std::vector<std::string> Asked() const {
        std::vector<std::string> asked;
        for (const auto& request : server.Requests()) {
            const std::string url = UrlDecode(FormField(request.body, "url"));
            asked.push_back(url.substr(url.size() - 5) + " p=" + FormField(request.body, "p"));
        }
        return asked;
    }
};

// The answer for part 1 also tells that BV1aa has two parts, which leads to the second request.
// BV1cc fails after its first request, and the batch goes on to BV1bb.
TEST_F(QueueListVideosTest, EachVideoOfAListIsAskedForByItsOwnPageAndQueuedPartByPart) {
    Queue(QueueButton::DownloadAll, {0, 1, 2});

    EXPECT_EQ(Asked(),
              (std::vector<std::string>{"BV1aa p=1", "BV1aa p=2", "BV1cc p=1", "BV1bb p=1"}));
    EXPECT_EQ(FormField(server.Requests()[0].body, "url"), UrlEncode("https://site/video/BV1aa"));
    ASSERT_EQ(table.count(), 3);
    const struct {
        const char* episodeTitle;
        const char* cid;
        const char* videoUrl;
        const char* avid;
        int parts;
    } expected[] = {{"甲视频 上", "201", "http://v/BV1aa-1", "11", 2},
                    {"甲视频 下", "202", "http://v/BV1aa-2", "11", 2},
                    {"乙视频", "301", "http://v/BV1bb-1", "12", 1}};
    for (int row = 1; row <= 3; ++row) {
        const Task task = *table.Row(row);
        const auto& want = expected[row - 1];
        // A part's name is added to the video's title only when there are several parts; the
        // single-part video keeps its plain title.
        EXPECT_EQ(task.episodeTitle, want.episodeTitle);
        // The task's title is the name of the list and not the title in the answer.
        EXPECT_EQ(task.title, "收藏夹");
        EXPECT_EQ(task.cid, want.cid);
        EXPECT_EQ(task.videoUrl, want.videoUrl);
        EXPECT_EQ(task.avid, want.avid);
        EXPECT_EQ(task.parts, want.parts);
        EXPECT_EQ(task.origin, TaskOrigin::Manual);
    }
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"WARN] “坏视频” 获取视频信息失败：视频不存在或已被删除"});
    EXPECT_EQ(window.Events(), (std::vector<std::string>{"all started", "all ended"}));
}

TEST_F(QueueListVideosTest, ARowOfOnePartQueuesThatPartAloneUnlessItIsInTheRecord) {
    VideoRow part{.id = "1",
                  .title = "甲视频 下",
                  .cid = "202",
                  .avid = "11",
                  .bvid = "BV1aa",
                  .videoLink = "https://site/video/BV1aa",
                  .listTitle = "收藏夹",
                  .videoPart = 2};
    // Differs from the other row only in its id, title, CID and part, so the CID in the record is
    // what decides between them.
    VideoRow recorded = part;
    recorded.id = "2";
    recorded.title = "甲视频 上";
    recorded.cid = "201";
    recorded.videoPart = 1;
    videoList.Replace({recorded, part});
    DownloadArchive archive(dir / "archive.txt", dir / "lists.txt");
    archive.Finished({"201", "11", 2, ""}, true);
    QueueParts parts = Parts();
    parts.archive = &archive;

    QueueEpisodes(parts, QueueButton::DownloadAll, {0, 1});
    // The recorded row is passed over by its own CID without a request, and part 1 isn't asked for
    // to learn about part 2.
    EXPECT_EQ(Asked(), std::vector<std::string>{"BV1aa p=2"});
    ASSERT_EQ(table.count(), 1);
    const Task task = *table.Row(1);
    EXPECT_EQ(task.episodeTitle, "甲视频 下");
    EXPECT_EQ(task.title, "收藏夹");
    EXPECT_EQ(task.cid, "202");
    EXPECT_EQ(task.videoUrl, "http://v/BV1aa-2");
    // The row gives no part count; the 2 comes from the answer.
    EXPECT_EQ(task.parts, 2);
    EXPECT_EQ(task.source.part, 2);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"INFO] “甲视频 上” 已在下载记录中，跳过(CID:201)"});
}

TEST_F(QueueListVideosTest, WithTheDownloadRecordOnWhatWasDownloadedIsPassedOver) {
    DownloadArchive archive(dir / "archive.txt", dir / "lists.txt");
    // The entry names the CID, the video's number and its part count. Two entries for video 11
    // with a count of 2 mean that the whole video is recorded.
    archive.Finished({"201", "11", 2, ""}, true);
    archive.Finished({"202", "11", 2, ""}, true);
    archive.Finished({"301", "12", 0, ""}, true);  // the video's part count is not known
    QueueParts parts = Parts();
    parts.archive = &archive;

    QueueEpisodes(parts, QueueButton::DownloadAll, {0, 2});
    // Video 11 is complete in the record and needs no request. Video 12 has a count of 0, so it
    // must be asked for first; its answer gives CID 301, which is then found in the record.
    EXPECT_EQ(Asked(), std::vector<std::string>{"BV1bb p=1"});
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"INFO] “甲视频” 已在下载记录中，跳过(AV11)",
                                        "INFO] “乙视频” 已在下载记录中，跳过(CID:301)"}));
    // Both ways of passing over count alike, and they share one dialog.
    EXPECT_EQ(dialogs.Last().text, "2 个视频已在下载记录中，已跳过");

    // Rows of a video or a season are passed over by their CID, before anything is asked.
    videoList.Replace({{"1", "第1话", "101", "", "", "", "l", 1, 2},
                       {"2", "第2话", "102", "", "", "", "l", 2, 2}});
    archive.Finished({"102", "", 0, ""}, true);
    // The new rows have the link "l", too short for ListVideoAnswer, which takes the last five
    // characters, so a plain handler replaces it.
    server.On("POST", "/api", [](const RecordedRequest& r) {
        return FakeResponse{200, DashAnswer(std::stoi(FormField(r.body, "p"))), "application/json"};
    });
    // Drops the request of the first batch so that the count below covers this batch alone.
    server.ClearRequests();
    QueueEpisodes(parts, QueueButton::DownloadAll, {0, 1});
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table.Row(1)->cid, "101");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(log.Has("INFO] “第2话” 已在下载记录中，跳过(CID:102)"));

    // With the record off everything is queued again.
    settings.Set(setting::kDownloadArchive, false);
    table.StopTask(1);
    QueueEpisodes(parts, QueueButton::DownloadAll, {1});
    // The stopped row still counts, and CID 102 is queued although the record holds it.
    EXPECT_EQ(table.count(), 2);
}

}  // namespace
}  // namespace ferrodot
