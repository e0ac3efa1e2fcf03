/*
 * Runs the automatic task loop end to end against a fake parsing service and compares log lines,
 * queued rows, sent requests and the list file with exact expected values. A fixture builds the
 * real list, task table, settings and parser on a temporary folder; a test subscribes seasons or
 * list folders, puts files or archive entries in place, runs, and reads the results back. Runs
 * mostly happen on the test thread, so checks can follow at once; the two tests about stopping and
 * double starts use a run slot and a held server answer instead. The log sink is drained by
 * reading, so each check sees just what was logged since the last read.
 */
#include "autotask/auto_task_run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/run_slot.h"
#include "app/settings_store.h"
#include "auto_task_printers.h"
#include "autotask/auto_task_subtitle.h"
#include "download/download_archive.h"
#include "download/queue_timer.h"
#include "download/task_list_view.h"
#include "download/task_table.h"
#include "fake_season_service.h"
#include "net/http_client.h"
#include "net/url_encoding.h"
#include "service_client/parse_service.h"
#include "shown_boxes.h"
#include "support/fake_http_server.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using test::FakeEpisode;
using test::FakeHttpServer;
using test::FakeResponse;
using test::FakeSeason;
using test::FakeSeasonService;
using test::FakeSubtitle;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Goes into both the parser's identity and the addresses that Direct() expects, so the two sides
// change together. Several request and address checks further down spell the same text out as
// literals and must be changed by hand.
constexpr const char* kSite = "https://site.test";
constexpr const char* kKey = "Key0123456789abc";

// Log lines as "LEVEL message".
class LineSink final : public LogSink {
  public:
    // Cuts the level out of the bracketed prefix. With "[x INFO] text", close is 7 and the last
    // space before it is 2, so substr(3, 4) gives "INFO" and the result is "INFO text". The first
    // "] " is taken because messages hold brackets of their own, such as "[ID:1] ". A line without
    // "] " would not be cut properly.
    void AppendLogLine(const std::string& line) override {
        const std::size_t close = line.find("] ");
        const std::size_t space = line.rfind(' ', close);
        // Runs started through a RunSlot log from a background thread while the test thread reads,
        // so both sides take the lock.
        std::lock_guard lock(mutex_);
        lines_.push_back(line.substr(space + 1, close - space - 1) + " " + line.substr(close + 2));
    }
    // Empties the buffer as it returns it. A second call without new log output gives an empty
    // list, so keep the result in a variable when several checks need it.
    Lines Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

  private:
    std::mutex mutex_;
    Lines lines_;
};

// The task table needs a view to report to. The tests read rows from the table itself, so nothing
// has to be drawn or remembered here.
class NullTaskView final : public TaskListView {
  public:
    void AppendTaskRow(int, const std::string&, const TaskState&) override {}
    void SetTaskState(int, const TaskState&) override {}
    void RemoveTaskRow(int) override {}
};

// Ignores the period it is given, so no queue step comes from this timer. The test that needs
// working rows calls StartNext itself.
class NullTimer final : public QueueTimer {
  public:
    void SetPeriod(std::chrono::milliseconds) override {}
};

// Stands in for the endpoint choice of the window. The state is a public field so that the fixture
// can fill it once its fake service has an address.
class FixedBox final : public EndpointBox {
  public:
    EndpointBoxState State() override { return state; }
    EndpointBoxState state;
};

// Numbers titles from 1 and cids from firstCid: Episodes(3, 11) gives 第1话 with 11, 第2话 with 12 and
// 第3话 with 13. Seasons whose episodes end up in the same table need ranges that don't overlap,
// because a cid already in the table is not queued again.
std::vector<FakeEpisode> Episodes(int count, int firstCid, const std::string& prefix = "第") {
    std::vector<FakeEpisode> episodes;
    for (int i = 1; i <= count; ++i) {
        episodes.push_back({prefix + std::to_string(i) + "话", std::to_string(firstCid + i - 1)});
    }
    return episodes;
}

// A season request that waits until the test lets it answer.
class HeldAnswer {
  public:
    // The predicate makes the order of request and release irrelevant: if Release came first, the
    // wait returns at once. It also guards against spurious wakeups. The returned body is copied
    // while the lock is still held.
    FakeResponse Wait() {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return open_; });
        return FakeResponse{200, body_, "application/json"};
    }
    // Body and flag change under one lock, so a waiting handler can't see the gate open with an
    // empty body. The gate stays open afterwards, and later requests get the same body without
    // waiting.
    void Release(std::string body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
        open_ = true;
        released_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::string body_;
};

// Holds everything a run touches. Members are built from top to bottom and destroyed in reverse,
// and many keep references to earlier ones, so a new member belongs below what it uses and above
// what uses it.
class AutoTaskRunTest : public ::testing::Test {
  protected:
    AutoTaskRunTest() {
        logger.SetSink(&sink);
        preferences.SetCookieSetting("");
        // The names in the box are what the third value of a task record points into: 1 is the
        // fake service's endpoint, while 0 is the default cell, which takes the default endpoint
        // from the preferences.
        box.state = {{"默认接口", service.Endpoint()}, 1, service.Endpoint()};
        preferences.SetSaveFolder(save);
        // Quality and format show up in the expected values: 1080P becomes qn=80 in the request
        // addresses, and mp4 is the extension that touched files need in order to count as the
        // same name.
        preferences.SetQuality("1080P");
        preferences.SetOutputFormat("mp4");
        std::filesystem::create_directories(save);
    }

    // Writes the records in the list file's own line format, joined by CRLF with none after the
    // last, and then loads the file as the program would. Calling it again replaces the earlier
    // subscriptions, which is how SeasonShapes moves from case to case.
    void Subscribe(const std::vector<AutoTask>& tasks) {
        std::string text;
        for (const AutoTask& task : tasks)
            text += (text.empty() ? "" : "\r\n") + AutoTaskLine(task);
        WriteFile(listPath, text);
        list.LoadAutoTaskList(box.state);
        // Loading logs a line of its own. Dropping it here lets the expected lines of a test begin
        // with the start of the run.
        sink.Take();
    }
    // Registers the seasons with the fake service first and then subscribes to them through the
    // other overload, with the service's endpoint chosen. An empty brace list would fit both
    // overloads, which is why callers without seasons spell out the vector type.
    void Subscribe(const std::vector<FakeSeason>& seasons) {
        std::vector<AutoTask> tasks;
        for (const FakeSeason& s : seasons) {
            service.AddSeason(s);
            tasks.push_back({s.title, s.seasonId, 1});
        }
        Subscribe(tasks);
    }
    // An empty file at a path under the save folder.
    void Touch(const std::string& relative) {
        // Reads save at the moment of the call, so a test that changes the save folder has to do
        // so before touching files. The parent folders are made on the way, which lets callers
        // pass a title folder and a file name in one string.
        const std::filesystem::path file = std::filesystem::path(save) / relative;
        std::filesystem::create_directories(file.parent_path());
        WriteFile(file.string(), "");
    }
    // Writes to the settings store that the preferences read from. A switch changed between two
    // runs takes effect in the second, and some tests below rely on that.
    void Set(const char* section, const char* key, bool on) {
        settings.WriteIni(section, key, FlagText(on));
    }
    // Builds a new run each time and carries it out on the calling thread, so all its effects are
    // there when it returns. What passes from one run to the next lives in the list file, the
    // table, the settings and the archive.
    AutoTaskRun::Outcome Run() { return AutoTaskRun(context, gate).Run(); }

    // Spells out the address a queued episode must have, down to the order of the parameters. p is
    // the episode's place in the season, not its row in the table: with the second of three
    // episodes on disk, row 2 still has p=3. The page address stands unescaped here, unlike in the
    // season request.
    std::string Direct(const std::string& seasonId, int p, const char* dash) const {
        return service.Endpoint() + "?do=auto_url_direct&url=" + kSite + "/bangumi/play/ss" +
               seasonId + "&p=" + std::to_string(p) + "&qn=80&type=dash&dash=" + dash +
               "&clientkey=" + kKey + "&client=6.4&cookie=";
    }
    // Table rows count from 1, so the loop runs up to and including count(). The titles are those
    // the rows carry, which for a film is the season title and not the entry's own name.
    std::vector<std::string> QueuedTitles() const {
        std::vector<std::string> titles;
        for (int row = 1; row <= tasks.count(); ++row)
            titles.push_back(tasks.Row(row)->episodeTitle);
        return titles;
    }

    HeldAnswer held;  // outlives the server, whose handlers may still wait on it
    // Comes before server and service because both are bound to it while the fixture is being
    // built.
    test::FakeParsingService parsing;
    FakeHttpServer& server = parsing.server();
    FakeSeasonService service{parsing};
    TempDir dir;
    std::string save = dir / "videos";
    std::string listPath = dir / "ferrodotList.txt";
    SystemClock clock;
    Logger logger{clock};
    LineSink sink;
    SettingsStore settings{dir / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    DefaultHttpClient http;
    // The built-in endpoint uses the reserved .invalid domain, so a request that strays to it
    // fails instead of reaching a real host.
    ParseService parse{http, preferences,
                       ServiceIdentity{kKey, "6.4", "agent", kSite, "https://builtin.invalid/api"}};
    FixedBox box;
    AutoTaskList list{listPath, logger};
    NullTaskView taskView;
    NullTimer timer;
    // Declared before the table and the slot, which both take a reference to it. They are
    // therefore destroyed first, while the thread keeper still exists.
    BackgroundThreads threads;
    TaskTable tasks{taskView, timer, threads};
    RunSlot slot{threads};  // after what runs use: it stops and joins them first
    RunGate gate;
    test::RecordingDialogs runDialogs;  // the run itself asks nothing
    // The context refers to the members above, so changes to them reach the next run without
    // rebuilding it. Tests about the download record point context.archive at an archive of their
    // own.
    AutoTaskRunContext context{list, tasks, parse,
                               Services{logger, runDialogs, preferences, threads, clock}, box};
};

TEST_F(AutoTaskRunTest, EmptyListLogsStartAndEndOnly) {
    Subscribe(std::vector<AutoTask>{});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(), (Lines{"INFO 开始运行自动任务...", "INFO 自动任务结束"}));
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Three of three episodes are out and the second is on disk, so rows 1 and 2 hold episodes 1 and
// 3. The second row checks that p keeps the episode's own number, 3, instead of following the row.
TEST_F(AutoTaskRunTest, QueuesTheMissingEpisodesOfASeason) {
    Subscribe({FakeSeason{"1", "番剧A", 3, 3, Episodes(3, 11)}});
    Touch("番剧A/第2话.mp4");

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《番剧A》(1): 开始解析",
                     "INFO [P:1]“第1话” 已加入队列", "INFO [P:2]“第2话” 存在同名文件，跳过",
                     "INFO [P:3]“第3话” 已加入队列", "INFO 自动任务结束"}));
    ASSERT_EQ(tasks.count(), 2);
    const Task first = *tasks.Row(1);
    EXPECT_EQ(first.videoUrl, Direct("1", 1, "video"));
    EXPECT_EQ(first.audioUrl, Direct("1", 1, "audio"));
    EXPECT_EQ(first.episodeTitle, "第1话");
    EXPECT_EQ(first.title, "番剧A");
    EXPECT_EQ(first.cid, "11");
    EXPECT_EQ(first.origin, TaskOrigin::AutoTask);
    EXPECT_FALSE(first.mirror);
    EXPECT_EQ(first.subtitleUrl, "");
    EXPECT_EQ(tasks.Row(2)->videoUrl, Direct("1", 3, "video"));
    EXPECT_EQ(service.SubtitleRequests(), 0);
    EXPECT_EQ(preferences.CurrentEndpoint(), service.Endpoint());

    // The season request carries the season page, every byte escaped, and the user agent.
    const auto request = server.Requests().at(0);
    // rfind with start position 0 can match at the very beginning alone, so comparing with 0 makes
    // it a prefix check.
    EXPECT_EQ(request.body.rfind("do=auto&url=%68%74%74%70%73%3A%2F%2F", 0), 0u);
    EXPECT_NE(request.body.find("%73%73%31&qn=80&type=dash&clientkey=Key0123456789abc&client=6.4"
                                "&cookie="),
              std::string::npos);
    EXPECT_EQ(request.Header("User-Agent"), "agent");
}

// Each case gives a season's released and total counts, the files on disk and what the run must
// do. A subscription goes when released equals total, the list has that many entries and all are
// on disk: 2 of 2 with both files is removed, while 12 of 24, or 5 of 5 with two entries listed,
// stays. A film on disk stays too, though its counts are 1 and 1.
TEST_F(AutoTaskRunTest, SeasonShapes) {
    struct Case {
        const char* what;
        FakeSeason season;
        std::vector<std::string> existing;
        Lines lines;  // between "开始解析" and "自动任务结束"
        std::vector<std::string> queued;
        bool removed;
    } cases[] = {
        {"one of twelve released, on disk",
         {"2", "连载", 1, 12, Episodes(1, 21)},
         {"连载/第1话.mp4"},
         {"INFO [P:1]“第1话” 存在同名文件，跳过"},
         {},
         false},
        {"one of twelve released, missing",
         {"2", "连载", 1, 12, Episodes(1, 21)},
         {},
         {"INFO [P:1]“第1话” 已加入队列"},
         {"第1话"},
         false},
        {"a film",
         {"3", "电影", 1, 1, {{"正片", "31"}}},
         {},
         {"INFO “正片” 已加入队列"},
         {"电影"},
         false},
        {"a film on disk",
         {"3", "电影", 1, 1, {{"正片", "31"}}},
         {"电影/电影.mp4"},
         {"INFO “电影” 存在同名文件，跳过"},
         {},
         false},
        {"a finished season",
         {"4", "完结", 2, 2, Episodes(2, 41)},
         {"完结/第1话.mp4", "完结/第2话.mp4"},
         {"INFO [P:1]“第1话” 存在同名文件，跳过", "INFO [P:2]“第2话” 存在同名文件，跳过",
          "INFO 该番剧已完结，将在稍后移除自动任务"},
         {},
         true},
        {"half of a complete season on disk",
         {"4", "完结", 2, 2, Episodes(2, 41)},
         {"完结/第1话.mp4"},
         {"INFO [P:1]“第1话” 存在同名文件，跳过", "INFO [P:2]“第2话” 已加入队列"},
         {"第2话"},
         false},
        {"12 of 24 on disk", {"5", "半年番", 12, 24, Episodes(12, 51)}, {}, {}, {}, false},
        {"V = 0",
         {"6", "预告", 0, 12, {}},
         {},
         {"INFO 未获取到有效分集数据，可能番剧处于预告阶段，跳过..."},
         {},
         false},
        {"more videos than list entries",
         {"7", "多报", 97, 97, Episodes(2, 71)},
         {},
         {"INFO [P:1]“第1话” 已加入队列", "INFO [P:2]“第2话” 已加入队列"},
         {"第1话", "第2话"},
         false},
        {"a short list on disk is no finished season",
         {"8", "未完", 5, 5, Episodes(2, 81)},
         {"未完/第1话.mp4", "未完/第2话.mp4"},
         {"INFO [P:1]“第1话” 存在同名文件，跳过", "INFO [P:2]“第2话” 存在同名文件，跳过"},
         {},
         false},
    };
    // All twelve files of the 12-of-24 case exist.
    for (int i = 1; i <= 12; ++i) {
        // Index 6 is the 12-of-24 case, counted from 0. A case added before it would shift it, and
        // these files and lines would then land in the wrong one.
        cases[6].existing.push_back("半年番/第" + std::to_string(i) + "话.mp4");
        cases[6].lines.push_back("INFO [P:" + std::to_string(i) + "]“第" + std::to_string(i) +
                                 "话” 存在同名文件，跳过");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh save folder. Otherwise files of an earlier case with the same
        // title, such as 连载 or 完结, would make episodes look downloaded.
        TempDir other;
        save = other / "videos";
        preferences.SetSaveFolder(save);
        Set("自动任务", "番剧完结移除自动任务", true);
        for (const std::string& file : c.existing) Touch(file);
        Subscribe({c.season});
        // The task table lives as long as the fixture and keeps the rows of earlier cases, so just
        // the rows added after this count are compared. It works because the cids the cases queue
        // differ: 21, 31, 42, 71 and 72.
        const int queuedBefore = tasks.count();

        EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
        // Builds the fixed frame around the lines of the case. Each case has a single
        // subscription, hence the constant ID 1.
        Lines expected{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《" + c.season.title + "》(" +
                                                       c.season.seasonId + "): 开始解析"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // Removal happens after the last season and rereads the list, so this line appears just
        // before the end line, and only if something was removed.
        if (c.removed) expected.push_back("INFO 正在读取任务列表...");  // the reload
        expected.push_back("INFO 自动任务结束");
        EXPECT_EQ(sink.Take(), expected);
        std::vector<std::string> queued = QueuedTitles();
        queued.erase(queued.begin(), queued.begin() + queuedBefore);
        EXPECT_EQ(queued, c.queued);
        // With one subscription, a removal must leave the file empty and the view without rows. A
        // season that stays leaves one of each.
        EXPECT_EQ(ReadFile(listPath).empty(), c.removed);
        EXPECT_EQ(list.RowCount(), c.removed ? 0u : 1u);
    }
}

// The first id would smuggle an extra parameter into the page address and the second is empty.
// Both are refused before any request is made, which is why the server sees one request for three
// records. The IDs in the log still count the skipped records.
TEST_F(AutoTaskRunTest, ARecordWithoutAUsableSeasonIdIsSkipped) {
    service.AddSeason({"9", "好", 1, 12, Episodes(1, 91)});
    Subscribe(std::vector<AutoTask>{{"坏", "9&p=2", 1}, {"空", "", 1}, {"好", "9", 1}});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《坏》(9&p=2): 开始解析",
                     "ERROR 任务 [ID:1] 《坏》(9&p=2): season_id 无效，跳过",
                     "INFO 任务 [ID:2] 《空》(): 开始解析",
                     "ERROR 任务 [ID:2] 《空》(): season_id 无效，跳过",
                     "INFO 任务 [ID:3] 《好》(9): 开始解析", "INFO [P:1]“第1话” 已加入队列",
                     "INFO 自动任务结束"}));
    EXPECT_EQ(server.RequestCount(), 1u);
}

// The removal switch is left as the fixture has it, and a season that is complete on disk is not
// even reported as finished: the line before the end is the skip of its last episode. The list
// file must stay the same byte for byte.
TEST_F(AutoTaskRunTest, FinishedSeasonsStayWhenRemovalIsOff) {
    Touch("完结/第1话.mp4");
    Touch("完结/第2话.mp4");
    Subscribe({FakeSeason{"4", "完结", 2, 2, Episodes(2, 41)}});
    const std::string before = ReadFile(listPath);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    const Lines lines = sink.Take();
    EXPECT_EQ(lines.at(lines.size() - 2), "INFO [P:2]“第2话” 存在同名文件，跳过");
    EXPECT_EQ(ReadFile(listPath), before);
}

// Even seasons have both files and are finished; odd ones lack the second episode and queue it.
// Two removals in one run check the row arithmetic: taking out row 2 moves the old row 4 to 3, so
// removing by stale numbers would hit S5 or nothing.
TEST_F(AutoTaskRunTest, RemovesFinishedSeasonsAtRowsTwoAndFour) {
    Set("自动任务", "番剧完结移除自动任务", true);
    std::vector<FakeSeason> seasons;
    for (int i = 1; i <= 5; ++i) {
        const std::string title = "S" + std::to_string(i);
        seasons.push_back({std::to_string(i), title, 2, 2, Episodes(2, i * 10)});
        Touch(title + "/第1话.mp4");
        if (i % 2 == 0) Touch(title + "/第2话.mp4");
    }
    Subscribe(seasons);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"第2话", "第2话", "第2话"}));
    // The remaining rows are numbered anew from 1 after the reload, and the file keeps its CRLF
    // joints without a trailing one.
    const std::vector<AutoTaskRow> rows{{1, "S1", "1", service.Endpoint()},
                                        {2, "S3", "3", service.Endpoint()},
                                        {3, "S5", "5", service.Endpoint()}};
    EXPECT_EQ(list.Rows(), rows);
    EXPECT_EQ(ReadFile(listPath), AutoTaskLine({"S1", "1", 1}) + "\r\n" +
                                      AutoTaskLine({"S3", "3", 1}) + "\r\n" +
                                      AutoTaskLine({"S5", "5", 1}));
}

// Covers three kinds of failure with a message each: an empty answer, one that is not JSON, and a
// JSON answer with an error code, whose msg is logged as it came. The good season at the end shows
// that the run went on after all three.
TEST_F(AutoTaskRunTest, AFailedSeasonNeverStopsTheRun) {
    service.SetSeasonAnswer("7", "");
    service.SetSeasonAnswer("8", "<html>busy</html>");
    service.SetSeasonAnswer("9", R"({"code":403,"msg":"地区限制"})");
    service.AddSeason({"10", "好番", 1, 3, Episodes(1, 101)});
    Subscribe(
        std::vector<AutoTask>{{"空", "7", 1}, {"乱", "8", 1}, {"锁", "9", 1}, {"好番", "10", 1}});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(
        sink.Take(),
        (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《空》(7): 开始解析",
               "ERROR 任务 [ID:1] 《空》(7): 获取接口数据失败！",
               "INFO 任务 [ID:2] 《乱》(8): 开始解析",
               "ERROR 任务 [ID:2] 《乱》(8): 解析返回数据失败！",
               "INFO 任务 [ID:3] 《锁》(9): 开始解析", "ERROR 任务 [ID:3] 《锁》(9): 地区限制",
               "INFO 任务 [ID:4] 《好番》(10): 开始解析", "INFO [P:1]“第1话” 已加入队列",
               "INFO 自动任务结束"}));
}

// Two runs over the same four seasons meet the limit at different places. In the first it hits the
// subtitle list of the first episode in season 2, so nothing is queued. In the second, with
// subtitles off, season 2 queues both episodes and the limit comes with the answer for season 3.
// Season 4 is not reached either time.
TEST_F(AutoTaskRunTest, ARateLimitEndsTheRoundAndLeavesTheRestForTheNextRun) {
    Set("自动任务", "番剧完结移除自动任务", true);
    const std::string limited =
        R"({"code":-352,"msg":"请求被风控拦截，请稍后再试或设置Cookie","retry_after":60})";
    service.AddSeason({"1", "完结番", 1, 1, {{"正片", "11"}}});
    Touch("完结番/完结番.mp4");
    service.AddSeason({"2", "字幕番", 2, 12, Episodes(2, 21)});
    service.SetSeasonAnswer("3", limited);
    service.AddSeason({"4", "好番", 1, 3, Episodes(1, 41)});
    Subscribe(std::vector<AutoTask>{
        {"完结番", "1", 1}, {"字幕番", "2", 1}, {"限流", "3", 1}, {"好番", "4", 1}});

    // First the subtitle list of an episode is held back: the round ends there.
    preferences.SetSubtitleMode(1);
    // The subtitle answer is set for cid 21, the first episode of season 2. The episode is not
    // queued without its subtitle, and the second episode is not tried.
    service.SetSubtitleAnswer("21", limited);
    const Lines start{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《完结番》(1): 开始解析",
                      "INFO “完结番” 存在同名文件，跳过"};
    const std::string stop =
        "WARN 视频网站限制了访问频率，本轮自动任务到此为止，其余的留待下次运行";
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    Lines expected = start;
    expected.insert(expected.end(), {"INFO 任务 [ID:2] 《字幕番》(2): 开始解析",
                                     "ERROR [P:1]“第1话” 获取字幕失败", stop, "INFO 自动任务结束"});
    EXPECT_EQ(sink.Take(), expected);
    EXPECT_EQ(tasks.count(), 0);

    // Then the season answer itself.
    preferences.SetSubtitleMode(0);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    expected = start;
    expected.insert(expected.end(),
                    {"INFO 任务 [ID:2] 《字幕番》(2): 开始解析", "INFO [P:1]“第1话” 已加入队列",
                     "INFO [P:2]“第2话” 已加入队列", "INFO 任务 [ID:3] 《限流》(3): 开始解析",
                     "ERROR 任务 [ID:3] 《限流》(3): 请求被风控拦截，请稍后再试或设置Cookie", stop,
                     "INFO 自动任务结束"});
    EXPECT_EQ(sink.Take(), expected);
    EXPECT_EQ(tasks.count(), 2);
    // Looks through the requests of both runs. The bodies are decoded first because every byte of
    // the page address is escaped in them, so a plain search for the id would find nothing even if
    // season 4 had been asked for.
    for (const auto& request : server.Requests())
        EXPECT_EQ(UrlDecode(request.body).find("ss4"), std::string::npos) << "the rest is left";
}

// Each episode takes another path. An empty subtitle answer is a failure and keeps episode 1 out
// of the queue. Episode 2 has no simplified entry and takes the first one, ja, so no conversion is
// asked for. Episode 3 has traditional Chinese alone and gets zht2zhs=1 because the conversion
// switch is on. The season is 3 of 3 but not on disk, so it stays.
TEST_F(AutoTaskRunTest, SubtitleModeAsksForEachEpisodesSubtitles) {
    preferences.SetSubtitleMode(1);
    Set("字幕", "繁体字幕自动翻译为简体", true);
    Set("自动任务", "番剧完结移除自动任务", true);
    service.AddSeason({"1", "字幕番", 3, 3, Episodes(3, 11)});
    service.SetSubtitleAnswer("11", "");
    service.SetSubtitleAnswer(
        "12", FakeSeasonService::SubtitleListAnswer(
                  {{"ja", "http://s.test/ja.json"}, {"zh-Hant", "http://s.test/hant.json"}}));
    service.SetSubtitleAnswer(
        "13", FakeSeasonService::SubtitleListAnswer({{"zh-Hant", "http://s.test/hant.json"}}));
    Subscribe(std::vector<AutoTask>{{"字幕番", "1", 1}});

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《字幕番》(1): 开始解析",
                     "ERROR [P:1]“第1话” 获取字幕失败", "INFO [P:2]“第2话” 已加入队列",
                     "INFO [P:3]“第3话” 已加入队列", "INFO 自动任务结束"}));
    ASSERT_EQ(tasks.count(), 2);
    const std::string srt = service.Endpoint() + "?do=subtitles2srt&url=http%3A%2F%2Fs.test%2F";
    EXPECT_EQ(tasks.Row(1)->subtitleUrl, srt + "ja.json");
    EXPECT_EQ(tasks.Row(2)->subtitleUrl, srt + "hant.json&zht2zhs=1");
    EXPECT_EQ(service.SubtitleRequests(), 3);
    // Request 0 is the season itself, so index 1 is the subtitle request of the first episode,
    // with the ids that belong to cid 11.
    const auto request = server.Requests().at(1);
    EXPECT_EQ(request.query, "do=get_subtitles&avid=1011&bvid=BV11&cid=11&epid=5011&ssid=1");
}

// The subtitles come with the season answer, so no separate request is made. The simplified entry
// wins although en stands before it.
TEST_F(AutoTaskRunTest, AFilmTakesItsSubtitleFromTheSeasonAnswerInAnyMode) {
    FakeSeason film{"3", "电影", 1, 1, {{"正片", "31"}}};
    film.subtitles = {{"en", "http://s.test/en.json"}, {"zh-Hans", "http://s.test/hans.json"}};
    Subscribe({film});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    ASSERT_EQ(tasks.count(), 1);
    EXPECT_EQ(tasks.Row(1)->subtitleUrl,
              service.Endpoint() + "?do=subtitles2srt&url=http%3A%2F%2Fs.test%2Fhans.json");
    EXPECT_EQ(tasks.Row(1)->cid, "31");
    EXPECT_EQ(service.SubtitleRequests(), 0);
}

// File names are compared in their sanitised form, with characters such as ":", "/" and "?" turned
// into "_", while log lines and queued titles keep the original text. The folder is the sanitised
// title, and the file name repeats it in front of the episode because of the switch set here.
TEST_F(AutoTaskRunTest, MainTitleInFrontAndSanitisedNamesFindTheWorkersFiles) {
    Set("自动任务", "多P自动加主标题", true);
    Touch("番剧_B/番剧_B A_B_C_.mp4");
    Subscribe({FakeSeason{"1", "番剧:B", 2, 2, {{"A/B:C?", "11"}, {"第2话", "12"}}}});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    const Lines lines = sink.Take();
    EXPECT_EQ(lines.at(2), "INFO [P:1]“番剧:B A/B:C?” 存在同名文件，跳过");
    EXPECT_EQ(lines.at(3), "INFO [P:2]“第2话” 已加入队列");
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"番剧:B 第2话"}));
}

// With the title folder switched off, the existing file is looked for directly under the save
// folder. Episode 1 lies there and is passed over, so episode 2 alone is queued.
TEST_F(AutoTaskRunTest, WithoutTitleFolderTheFilesLieInTheSaveFolder) {
    Set("自动任务", "自动以视频标题创建目录", false);
    Touch("第1话.mp4");
    Subscribe({FakeSeason{"1", "番剧A", 2, 2, Episodes(2, 11)}});
    Run();
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"第2话"}));
}

// The table holds 100 rows and 99 are taken. Season 1 is noted as finished, the first episode of
// season 2 takes the last row, and the run ends there without a try at the second episode or at
// season 3. Ending this way skips the removal step, so the noted season is still in the file.
TEST_F(AutoTaskRunTest, AFullTableEndsTheRunAtOnce) {
    Set("自动任务", "番剧完结移除自动任务", true);
    // The cids carry a letter so that they can't clash with those of the seasons, and they differ
    // from one another, which a table that refuses duplicates needs to reach 99 rows.
    for (int i = 1; i <= 99; ++i) tasks.AddTask({.cid = "x" + std::to_string(i)});
    Touch("完结/第1话.mp4");
    Touch("完结/第2话.mp4");
    Subscribe({FakeSeason{"1", "完结", 2, 2, Episodes(2, 11)},
               FakeSeason{"2", "新番", 3, 3, Episodes(3, 21)},
               FakeSeason{"3", "后面", 1, 3, Episodes(1, 31)}});
    const std::string before = ReadFile(listPath);

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::QueueFull);
    const Lines lines = sink.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO 该番剧已完结，将在稍后移除自动任务"), 1);
    EXPECT_EQ(lines.at(lines.size() - 3), "INFO 任务 [ID:2] 《新番》(2): 开始解析");
    EXPECT_EQ(lines.at(lines.size() - 2), "INFO [P:1]“第1话” 已加入队列");
    EXPECT_EQ(lines.back(), "WARN 队列已满，程序将在队列任务完成后自动重启");
    EXPECT_EQ(tasks.count(), 100);
    EXPECT_EQ(ReadFile(listPath), before);  // the noted season stays
}

TEST_F(AutoTaskRunTest, RoomHeldByAnotherQueuingRunIsNotTaken) {
    for (int i = 1; i <= 98; ++i) tasks.AddTask({.cid = "x" + std::to_string(i)});
    // 98 rows plus 2 reserved make 100, so the run finds no room although the table shows fewer
    // rows. The reservation has to stay in scope until the run is over. This local hides the
    // fixture's member of the same name.
    const auto held = tasks.Reserve(2);  // a batch of the main window is being queued
    ASSERT_TRUE(held.has_value());
    Subscribe({FakeSeason{"2", "新番", 3, 3, Episodes(3, 21)}});

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::QueueFull);
    EXPECT_EQ(sink.Take().back(), "WARN 队列已满，程序将在队列任务完成后自动重启");
    EXPECT_EQ(tasks.count(), 98);
}

TEST_F(AutoTaskRunTest, AnEpisodeBeingDownloadedIsNotQueuedTwice) {
    // Two rows whose workers are at work on the CIDs of an episode and of a film.
    // The workers outlive this body (the table joins them later), so they share the latches.
    auto working = std::make_shared<std::latch>(2);
    auto release = std::make_shared<std::latch>(1);
    // The body reports that it has begun and then blocks, which keeps both rows in the working
    // state for as long as the run looks at them. The latches are captured by value, so the shared
    // pointers live on in the workers.
    tasks.SetWorkerBody([working, release](WorkerLink link) {
        link.Begin(std::chrono::system_clock::now());
        working->count_down();
        release->wait();
        link.Finish(TaskState::Finished(0));
    });
    tasks.AddTask(
        {.episodeTitle = "第2话", .title = "番剧A", .cid = "12", .origin = TaskOrigin::AutoTask});
    tasks.AddTask(
        {.episodeTitle = "电影", .title = "电影", .cid = "31", .origin = TaskOrigin::AutoTask});
    tasks.StartNext();
    tasks.StartNext();
    // Waits until both workers have begun. Without it the run could start while a row is still
    // waiting, which is another case than the one tested.
    working->wait();
    Subscribe({FakeSeason{"1", "番剧A", 2, 2, Episodes(2, 11)},
               FakeSeason{"3", "电影", 1, 1, {{"正片", "31"}}}});

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    const Lines lines = sink.Take();
    // Lets the workers go before the checks. lines.at throws when a line is missing, and workers
    // still blocked at that point would keep the table from joining them, so a failure would turn
    // into a hang.
    release->count_down();
    EXPECT_EQ(lines.at(2), "INFO [P:1]“第1话” 已加入队列");
    EXPECT_EQ(lines.at(3), "WARN [P:2]“第2话” 加入队列失败，可能队列中已有相同任务");
    EXPECT_EQ(lines.at(5), "WARN “正片” 加入队列失败，可能队列中已有相同任务");
    EXPECT_EQ(tasks.count(), 3);
}

// At most 100 finished seasons are noted for removal in one run. The 101st gets the warning
// instead and is all that remains in the file, where it moves up to row 1. Both episodes of a
// season share a cid, which does no harm since nothing is queued.
TEST_F(AutoTaskRunTest, MoreThanAHundredFinishedSeasons) {
    Set("自动任务", "番剧完结移除自动任务", true);
    Set("自动任务", "自动以视频标题创建目录", false);
    std::vector<FakeSeason> seasons;
    for (int i = 1; i <= 101; ++i) {
        const std::string id = std::to_string(i);
        seasons.push_back({id, "S" + id, 2, 2, {{"S" + id + "E1", id}, {"S" + id + "E2", id}}});
        Touch("S" + id + "E1.mp4");
        Touch("S" + id + "E2.mp4");
    }
    Subscribe(seasons);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    const Lines lines = sink.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO 该番剧已完结，将在稍后移除自动任务"),
              100);
    // The end of the log is the warning for season 101, then the reload line, then the end line,
    // so the warning is third from last.
    EXPECT_EQ(lines.at(lines.size() - 3),
              "WARN 该番剧已完结，但是待移除队列已满，将在下次运行时移除");
    EXPECT_EQ(ReadFile(listPath), AutoTaskLine({"S101", "101", 1}));
    EXPECT_EQ(list.Rows(), (std::vector<AutoTaskRow>{{1, "S101", "101", service.Endpoint()}}));
}

// The record's 0 means the default cell. The current endpoint is pointed at a host that can't be
// reached just before the run, so the episode can be queued only if the run switches to the
// default endpoint by itself.
TEST_F(AutoTaskRunTest, DefaultEndpointCellUsesTheDefaultEndpoint) {
    preferences.SetDefaultEndpoint(service.Endpoint());
    service.AddSeason({"1", "番剧A", 1, 2, Episodes(1, 11)});
    Subscribe(std::vector<AutoTask>{{"番剧A", "1", 0}});
    preferences.UseEndpoint("http://elsewhere.invalid/api");
    Run();
    EXPECT_EQ(tasks.count(), 1);
    EXPECT_EQ(preferences.CurrentEndpoint(), service.Endpoint());
}

// Simplified Chinese wins wherever it stands. Without it the first entry is taken as it is, even
// if it has no address, as the last case shows; traditional Chinese gets no preference over en. An
// empty list gives no choice.
TEST(ChooseAutoTaskSubtitleTest, PrefersSimplifiedElseTheFirst) {
    using Entries = std::vector<SubtitleEntry>;
    struct Case {
        Entries entries;
        std::optional<std::string> chosenLan;
    } cases[] = {
        {{}, std::nullopt},
        {{{"en", "e"}, {"zh-Hant", "t"}, {"zh-Hans", "s"}}, "zh-Hans"},
        {{{"en", "e"}, {"zh-Hant", "t"}}, "en"},
        {{{"zh-Hant", "t"}}, "zh-Hant"},
        {{{"en", ""}, {"zh-Hant", "t"}}, "en"},
    };
    for (const Case& c : cases) {
        const auto chosen = ChooseAutoTaskSubtitle(c.entries);
        EXPECT_EQ(chosen ? std::optional(chosen->lan) : std::nullopt, c.chosenLan);
    }
}

// Reloading the list with another box sends the record to the held route, so the first run stays
// in its request for as long as the test wants.
TEST_F(AutoTaskRunTest, ASecondStartIsRefusedWhileARunGoesOn) {
    server.On("POST", "/held", [&](const test::RecordedRequest&) { return held.Wait(); });
    Subscribe(std::vector<AutoTask>{{"番剧A", "1", 1}});
    list.LoadAutoTaskList({{"默认接口", server.BaseUrl() + "/held"}, 1, ""});
    test::RecordingDialogs dialogs;

    ASSERT_TRUE(StartAutoTaskRun(slot, context, dialogs));
    // Makes sure that the first run is inside its request before the second start is tried and
    // before the stop.
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_FALSE(StartAutoTaskRun(slot, context, dialogs));
    EXPECT_EQ(test::Boxes(dialogs),
              (std::vector<test::ShownBox>{
                  {"自动任务正在进行中，请勿重复启动！", "提示", DialogIcon::Warning}}));
    EXPECT_TRUE(slot.IsRunning());
    // The slot counts as free at once, although the thread is still waiting for the server. The
    // answer must be released before Wait, which would otherwise block for good. The released
    // season has an episode to queue, and the count of 0 shows that the stopped run left it alone.
    slot.Stop();
    EXPECT_FALSE(slot.IsRunning());
    held.Release(test::SeasonAnswer({"1", "番剧A", 1, 2, Episodes(1, 11)}));
    slot.Wait();
    EXPECT_EQ(tasks.count(), 0);
    // Once the run is over a new one may start.
    EXPECT_TRUE(StartAutoTaskRun(slot, context, dialogs));
}

// The answer that arrives after the stop describes three missing episodes, so a run that went on
// would log and queue them. The log must end with the line written before the request, without
// even an end line.
TEST_F(AutoTaskRunTest, AStoppedRunChangesNothingAfterwards) {
    server.On("POST", "/held", [&](const test::RecordedRequest&) { return held.Wait(); });
    Set("自动任务", "番剧完结移除自动任务", true);
    Subscribe(std::vector<AutoTask>{{"番剧A", "1", 1}});
    list.LoadAutoTaskList({{"默认接口", server.BaseUrl() + "/held"}, 1, ""});
    sink.Take();
    {
        test::RecordingDialogs dialogs;
        // A slot of its own, inside a scope, so that the thread is joined before the checks. It is
        // declared after dialogs and thus destroyed before it. Release has to come before the
        // closing brace, or the join would not return.
        RunSlot run(threads);
        ASSERT_TRUE(StartAutoTaskRun(run, context, dialogs));
        ASSERT_TRUE(server.WaitForRequests(1));
        run.Stop();
        EXPECT_FALSE(run.IsRunning());
        held.Release(test::SeasonAnswer({"1", "番剧A", 3, 3, Episodes(3, 11)}));
    }  // joins the thread
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《番剧A》(1): 开始解析"}));
    EXPECT_EQ(tasks.count(), 0);
}

// A season answer with what the media-library layout reads: the year and the aired dates.
std::string LibrarySeasonAnswer(const FakeSeason& season) {
    // Starts from the plain answer and adds fields, so the two stay alike in all else.
    nlohmann::json answer = nlohmann::json::parse(test::SeasonAnswer(season));
    answer["data"]["year"] = 2021;
    answer["data"]["plot"] = "简介";
    // Dates count up from the first of the month: entry 0 airs on 2021-04-01, entry 2 on
    // 2021-04-03. The fixed leading zero limits this to nine episodes; a tenth would get the
    // malformed day 010.
    for (std::size_t i = 0; i < answer["data"]["list"].size(); ++i)
        answer["data"]["list"][i]["aired"] = "2021-04-0" + std::to_string(i + 1);
    return answer.dump();
}

TEST_F(AutoTaskRunTest, TheLibraryLayoutNamesFoldersFilesAndDescriptions) {
    const FakeSeason season{"1", "番剧A", 3, 3, Episodes(3, 11)};
    Subscribe({season});
    // Has to follow Subscribe, which registers the plain answer for the same season id.
    service.SetSeasonAnswer("1", LibrarySeasonAnswer(season));
    Set("下载", "媒体库目录结构", true);
    settings.WriteIni("下载", "编码优先", "AV1");
    preferences.SetOutputFormat("mkv");
    // Episode 2 already exists under the library name: title and year, then the season folder,
    // then title, S01E02 and episode name. The extension follows the mkv format chosen above, so
    // an mp4 here would not match that setting.
    Touch("番剧A (2021)/Season 01/番剧A - S01E02 - 第2话.mkv");

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《番剧A》(1): 开始解析",
                     "INFO [P:1]“第1话” 已加入队列", "INFO [P:2]“第2话” 存在同名文件，跳过",
                     "INFO [P:3]“第3话” 已加入队列", "INFO 自动任务结束"}));
    ASSERT_EQ(tasks.count(), 2);
    // Row 2 is the third episode, since the second was skipped. Its number goes into the file name
    // as S01E03, its own aired date into its description and its cid, 13, into the danmaku
    // address.
    const Task third = *tasks.Row(2);
    EXPECT_EQ(third.extras.folder, "番剧A (2021)/Season 01");
    EXPECT_EQ(third.episodeTitle, "番剧A - S01E03 - 第3话");
    EXPECT_NE(third.extras.nfo.find("<aired>2021-04-03</aired>"), std::string::npos);
    EXPECT_NE(third.videoUrl.find("&type=dash&dash=video&codec=av1&container=mkv&clientkey="),
              std::string::npos);
    EXPECT_EQ(third.extras.danmakuUrl, service.Endpoint() + "?do=danmaku&cid=13");
    // No worker is started in this test, so the series file comes from the run itself. Its
    // premiere date is the aired date of the first episode.
    const std::string show = ReadFile(save + "/番剧A (2021)/tvshow.nfo");
    EXPECT_NE(show.find("<title>番剧A</title>"), std::string::npos);
    EXPECT_NE(show.find("<premiered>2021-04-01</premiered>"), std::string::npos);
    EXPECT_NE(show.find("<uniqueid type=\"bilibili\" default=\"true\">1</uniqueid>"),
              std::string::npos);
}

// One episode lies on disk under each layout's name. Both passes must recognise both files, so a
// file counts as present under either name whatever the switch says; hence two skip lines and no
// new row each time.
TEST_F(AutoTaskRunTest, SwitchingTheLayoutDownloadsNoEpisodeAgain) {
    const FakeSeason season{"1", "番剧A", 2, 2, Episodes(2, 11)};
    Subscribe({season});
    service.SetSeasonAnswer("1", LibrarySeasonAnswer(season));
    Touch("番剧A (2021)/Season 01/番剧A - S01E01 - 第1话.mp4");  // fetched with the layout
    Touch("番剧A/第2话.mp4");                                    // fetched without it
    for (bool layout : {false, true}) {
        SCOPED_TRACE(layout);
        Set("下载", "媒体库目录结构", layout);
        EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
        EXPECT_EQ(tasks.count(), 0);
        const Lines lines = sink.Take();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("存在同名文件，跳过") != std::string::npos;
                                }),
                  2);
    }
    // Nothing new, so the series files are left as they are.
    EXPECT_FALSE(std::filesystem::exists(save + "/番剧A (2021)/tvshow.nfo"));
}

// Fourth value of the list's task record. The same text is the key under which the fake service
// finds the list and its failing pages.
constexpr const char* kFolder = "https://space.site.test/1/favlist?fid=345";

// Three videos of favourites folder 345, two a page: 甲 has two parts.
std::vector<test::ServiceListVideo> FolderVideos() {
    // Two videos fit on a page, so 甲 and 乙 come first and 丙 needs a second request. 甲 has two
    // parts and is queued as "甲 上" and "甲 下"; the others have one part and go by the video title
    // alone.
    return {{"BV1aa", "11", "甲", {{"上", "201"}, {"下", "202"}}},
            {"BV1bb", "12", "乙", {{"乙", "301"}}},
            {"BV1cc", "13", "丙", {{"丙", "401"}}}};
}

// The entries carry a cid and neither video id nor list key, so the cid alone is enough for a
// season episode or a film to be passed over.
TEST_F(AutoTaskRunTest, ASeasonPassesOverWhatTheDownloadRecordHoldsOnlyWhileItIsOn) {
    DownloadArchive archive{dir / "archive.txt", dir / "lists.txt"};
    context.archive = &archive;
    archive.Finished({"12", "", 0, ""}, true);  // the second episode, downloaded by hand
    archive.Finished({"31", "", 0, ""}, true);  // the film
    Subscribe({FakeSeason{"1", "番剧A", 3, 3, Episodes(3, 11)},
               FakeSeason{"3", "电影", 1, 1, {{"正片", "31"}}}});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    const Lines lines = sink.Take();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "INFO [P:2]“第2话” 已在下载记录中，跳过(CID:12)"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO “电影” 已在下载记录中，跳过(CID:31)"),
              lines.end());
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"第1话", "第3话"}));

    // Off: the file names alone decide, as they did before the record.
    Set("下载", "记录已下载视频", false);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    // The second run adds the two that the record had held back, behind the first two. Those are
    // still in the table and are not queued again.
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"第1话", "第3话", "第2话", "电影"}));
}

// Subscribes to one favourites list under a name that differs from the list's own title, which
// lets tests see which of the two is used. The archive belongs to this class and is destroyed
// before the base's members, the slot among them, so a test here that starts a background run must
// join it in its own body.
class ListRunTest : public AutoTaskRunTest {
  protected:
    ListRunTest() {
        service.AddList("fav:345", "收藏夹", kFolder, FolderVideos(), 2);
        Subscribe(std::vector<AutoTask>{{"我的收藏", "fav:345", 1, kFolder}});
        context.archive = &archive;
    }
    // Like Direct, but for a video page. Here p is the part within the video, so "甲 下" has p=2
    // although it is also the second row for another reason: it was queued second.
    std::string DirectAt(const std::string& page, int p, const char* dash) const {
        return service.Endpoint() + "?do=auto_url_direct&url=" + page + "&p=" + std::to_string(p) +
               "&qn=80&type=dash&dash=" + dash + "&clientkey=" + kKey + "&client=6.4&cookie=";
    }

    DownloadArchive archive{dir / "archive.txt", dir / "lists.txt"};
};

TEST_F(ListRunTest, QueuesThePartsOfEveryVideoNewToTheList) {
    // Records the one part of 丙 under this list's key, which makes the video old news for the
    // list.
    archive.Finished({"401", "13", 1, "fav:345"}, false);  // fetched by this list before

    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《我的收藏》(fav:345): 开始解析",
                     "INFO “甲 上” 已加入队列", "INFO “甲 下” 已加入队列", "INFO “乙” 已加入队列",
                     "INFO 任务 [ID:1] 《我的收藏》(fav:345): 已跳过 1 个下载过的视频",
                     "INFO 自动任务结束"}));
    ASSERT_EQ(tasks.count(), 3);
    const Task second = *tasks.Row(2);
    EXPECT_EQ(second.videoUrl, DirectAt("https://site.test/video/BV1aa", 2, "video"));
    EXPECT_EQ(second.audioUrl, DirectAt("https://site.test/video/BV1aa", 2, "audio"));
    EXPECT_EQ(second.title, "收藏夹");
    EXPECT_EQ(second.cid, "202");
    EXPECT_EQ(second.avid, "11");
    EXPECT_EQ(second.parts, 2);
    EXPECT_EQ(second.listKey, "fav:345");
    EXPECT_EQ(second.origin, TaskOrigin::AutoTask);

    // Both pages, the second with its number in front of the cookie; nothing about 丙.
    std::vector<std::string> pages;
    // Picks the requests for the list itself from among those for single videos, comparing the
    // decoded address.
    for (const auto& request : parsing.Requests()) {
        if (UrlDecode(request.Param("url")) == kFolder) pages.push_back(request.raw.body);
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], "do=auto&url=" + UrlEncode(kFolder) +
                            "&qn=80&type=dash&get_video_url=0&clientkey=" + kKey +
                            "&client=6.4&list_page=2&cookie=");
    // A video already known to the list is dropped on the strength of the list page, before its
    // own page would be asked for.
    EXPECT_EQ(service.LinkRequests("https://site.test/video/BV1cc"), 0);

    // Once their files are complete, the next run queues nothing and asks for no video.
    for (const auto& [cid, avid, parts] :
         {std::tuple{"201", "11", 2}, std::tuple{"202", "11", 2}, std::tuple{"301", "12", 1}}) {
        // 甲 has two parts, so both of its cids are entered. Together with 丙 from above that makes
        // the three skipped videos in the log below.
        archive.Finished({cid, avid, parts, "fav:345"}, false);
    }
    // Clears the requests of the first run, so the count of 2 further down stands for the two list
    // pages of the second run and nothing else.
    parsing.ClearRequests();
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《我的收藏》(fav:345): 开始解析",
                     "INFO 任务 [ID:1] 《我的收藏》(fav:345): 已跳过 3 个下载过的视频",
                     "INFO 自动任务结束"}));
    EXPECT_EQ(parsing.Requests().size(), 2u);
}

TEST_F(ListRunTest, WhatTheDownloadRecordHoldsIsPassedOverOnlyWhileItIsOn) {
    // These entries have no list key, so it is the general record that holds them and not the
    // list's own history. 甲 is recorded in part: its second part is passed over while the first is
    // still queued.
    archive.Finished({"202", "11", 2, ""}, true);  // one part downloaded by hand
    archive.Finished({"301", "12", 1, ""}, true);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"甲 上", "丙"}));

    Set("下载", "记录已下载视频", false);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    // With the record off, the second run queues 甲 下 and 乙 as well. 甲 上 and 丙 are already in the
    // table and don't appear twice.
    EXPECT_EQ(QueuedTitles(), (std::vector<std::string>{"甲 上", "丙", "甲 下", "乙"}));
}

TEST_F(ListRunTest, APageThatFailsEndsTheReadingButNotTheRun) {
    // The last argument is the page that fails. With page 2 lost, 甲 and 乙 from page 1 are still
    // handled and 丙 isn't seen in this run.
    service.SetLinkAnswer(kFolder, R"({"code":-352,"msg":"请求被风控拦截"})", 2);
    // The folder is the title the service reports for the list, not the name in the subscription.
    Touch("收藏夹/乙.mp4");
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《我的收藏》(fav:345): 开始解析",
                     "ERROR 任务 [ID:1] 《我的收藏》(fav:345): 列表未读完（第2页）：请求被风控拦截",
                     "INFO “甲 上” 已加入队列", "INFO “甲 下” 已加入队列",
                     "INFO “乙” 存在同名文件，跳过", "INFO 自动任务结束"}));

    // Now the first page fails, so there is nothing to work on. The message is logged without a
    // page number and the run still ends normally.
    service.SetLinkAnswer(kFolder, R"({"code":-403,"msg":"无法读取该收藏夹"})", 1);
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(
        sink.Take(),
        (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《我的收藏》(fav:345): 开始解析",
               "ERROR 任务 [ID:1] 《我的收藏》(fav:345): 无法读取该收藏夹", "INFO 自动任务结束"}));
}

// 99 rows are taken, so 甲 上 gets the hundredth and 甲 下 finds no room. The run can thus end in the
// middle of a video.
TEST_F(ListRunTest, ATableThatFillsEndsTheRun) {
    for (int i = 1; i <= 99; ++i) tasks.AddTask({.cid = "x" + std::to_string(i)});
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::QueueFull);
    EXPECT_EQ(QueuedTitles().back(), "甲 上");
    const Lines lines = sink.Take();
    EXPECT_EQ(lines.back(), "WARN 队列已满，程序将在队列任务完成后自动重启");
}

// The refusal comes with the page of the first video. The other videos are not asked for, and
// since nothing was queued or recorded, the next run starts from 甲 again.
TEST_F(ListRunTest, ARiskControlRefusalLeavesTheRestOfTheListForTheNextRun) {
    service.SetLinkAnswer("https://site.test/video/BV1aa",
                          R"({"code":-352,"msg":"请求被风控拦截","retry_after":60})");
    EXPECT_EQ(Run(), AutoTaskRun::Outcome::Finished);
    EXPECT_EQ(sink.Take(),
              (Lines{"INFO 开始运行自动任务...", "INFO 任务 [ID:1] 《我的收藏》(fav:345): 开始解析",
                     "ERROR “甲” 获取视频信息失败：请求被风控拦截",
                     "WARN 任务 [ID:1] 《我的收藏》(fav:345): 请求被风控拦截，其余视频留待下次运行",
                     "INFO 自动任务结束"}));
    EXPECT_EQ(service.LinkRequests("https://site.test/video/BV1bb"), 0);
    EXPECT_EQ(tasks.count(), 0);
}

}  // namespace
}  // namespace ferrodot
