/*
 * Drives the commands behind the automatic task list, from the user's action to the message box,
 * the rows and the list file. A fake parsing service supplies the answer, a box with a settable
 * state supplies the chosen endpoint, and recorded dialogs show what the user would see. Adding
 * asks the service first and then writes the file and the row; deleting and changing work on rows
 * loaded before. The planning test needs none of this and only checks which link and endpoint an
 * opened task gets.
 */
#include "autotask/auto_task_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "auto_task_printers.h"
#include "net/http_client.h"
#include "service_client/parse_service.h"
#include "shown_boxes.h"
#include "support/fake_parsing_service.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using test::FakeParsingService;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Shown = test::ShownBox;

// Base64 of the GBK record texts "番剧A\r\n123\r\n0" and "Second\r\n456\r\n2".
const std::string kLineA = "t6y+50ENCjEyMw0KMA==";
// The last part of a record is the index chosen in the endpoint box, 0 in kLineA and 2 in kLineB.
const std::string kLineB = "U2Vjb25kDQo0NTYNCjI=";

// Returns whatever the test last put in its public state, so a selection can be changed between
// two commands.
class FixedBox final : public EndpointBox {
  public:
    EndpointBoxState State() override { return state; }
    EndpointBoxState state;
};

// The bangumi and seasonId texts are inserted as raw JSON, so a caller can pass a number, a quoted
// string or null. The title is quoted here and must not need escaping.
std::string SeasonAnswer(const std::string& bangumi, const std::string& title,
                         const std::string& seasonId) {
    return R"({"code":200,"msg":"","data":{"bangumi":)" + bangumi + R"(,"title":")" + title +
           R"(","season_id":)" + seasonId + "}}";
}

class AutoTaskCommandsTest : public ::testing::Test {
  protected:
    AutoTaskCommandsTest() {
        // The fake service's address is known only once it runs. Without this the requests would
        // not go to it but to the built-in address, whose .invalid name never resolves.
        preferences.UseEndpoint(parsing.Endpoint());
        // Two entries with the second one selected; tests that need another choice overwrite index
        // and text.
        box.state = {{"默认接口", parsing.Endpoint()}, 1, parsing.Endpoint()};
    }

    void Answer(const std::string& body) { parsing.Answer("auto", body); }

    // The order matters: later members are given references to earlier ones. The commands come
    // last and so are destroyed first, while the list, service and threads they use still exist.
    FakeParsingService parsing;
    TempDir dir;
    SystemClock clock;
    Logger logger{clock};
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences preferences{store, userValues};
    DefaultHttpClient http;
    ParseService service{http, preferences,
                         ServiceIdentity{"Key0123456789abc", "6.4", "agent", "https://site.test",
                                         "https://builtin.invalid/api"}};
    test::RecordingDialogs dialogs;
    FixedBox box;
    std::string path = dir / "ferrodotList.txt";
    AutoTaskList list{path, logger};
    BackgroundThreads threads;
    AutoTaskCommands commands{list, dialogs, service, box, threads};
};

TEST_F(AutoTaskCommandsTest, AddReportsEveryRefusalAndWritesNothing) {
    // A failed or unusable answer beeps and shows an error, while a video that is no season only
    // gets a warning without a beep. The quoted "true" is not taken for a JSON true. In the raw
    // strings \r\n is a JSON escape, so the decoded id would hold a real line break and split the
    // record in the list file.
    struct Case {
        std::string body;
        Shown shown;
        int beeps;
    } cases[] = {
        {"", {"获取接口数据失败", "错误", DialogIcon::None}, 1},
        {"<html>", {"解析返回数据失败", "错误", DialogIcon::None}, 1},
        {R"({"code":404,"msg":"链接无效"})", {"链接无效", "错误", DialogIcon::None}, 1},
        {SeasonAnswer("false", "视频", "1"), {"只支持番剧！", "提示", DialogIcon::Warning}, 0},
        {SeasonAnswer("\"true\"", "视频", "1"), {"只支持番剧！", "提示", DialogIcon::Warning}, 0},
        // Only digits make a season id: it goes into addresses and the list file.
        {SeasonAnswer("true", "番剧", R"("12\r\n3")"),
         {"解析返回数据失败", "错误", DialogIcon::None},
         1},
        {SeasonAnswer("true", "番剧", R"("12&p=3")"),
         {"解析返回数据失败", "错误", DialogIcon::None},
         1},
        {SeasonAnswer("true", "番剧", "null"), {"解析返回数据失败", "错误", DialogIcon::None}, 1},
        {SeasonAnswer("true", "番剧", "1e30"), {"解析返回数据失败", "错误", DialogIcon::None}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // New dialogs for each case keep the counts apart. The list is shared on purpose, so the
        // two checks after the loop cover all cases together.
        test::RecordingDialogs seen;
        AutoTaskCommands add{list, seen, service, box, threads};
        Answer(c.body);
        add.AddAutoTask("https://site.test/bangumi/play/ss123", 80);
        EXPECT_EQ(test::Boxes(seen), std::vector<Shown>{c.shown});
        EXPECT_EQ(test::Beeps(seen), c.beeps);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(list.RowCount(), 0u);
}

TEST_F(AutoTaskCommandsTest, AddSubscribesTheSeasonOnceWithTheBoxSelection) {
    Answer(SeasonAnswer("true", "番剧A", "123"));
    // The index goes into the file, where kLineA ends in 0, and the shown text goes into the
    // endpoint column of the row.
    box.state.currentIndex = 0;
    box.state.shownText = "默认接口";
    commands.AddAutoTask("https://site.test/bangumi/play/ss123", 80);
    EXPECT_TRUE(test::Boxes(dialogs).empty());
    EXPECT_EQ(ReadFile(path), kLineA);
    ASSERT_EQ(list.RowCount(), 1u);
    EXPECT_EQ(*list.RowAt(0), (AutoTaskRow{1, "番剧A", "123", "默认接口"}));

    const auto request = parsing.Requests().at(0).raw;
    EXPECT_EQ(request.method, "POST");
    // Every byte of the address is percent-encoded, letters included: "h" is sent as %68.
    EXPECT_EQ(request.body.rfind("do=auto&url=%68%74%74%70%73%3A%2F%2F", 0), 0u);

    commands.AddAutoTask("https://site.test/bangumi/play/ss123", 80);
    EXPECT_EQ(test::Boxes(dialogs),
              (std::vector<Shown>{{"存在相同的 season_id，添加失败", "", DialogIcon::Warning}}));
    EXPECT_EQ(ReadFile(path), kLineA);
    EXPECT_EQ(list.RowCount(), 1u);
}

TEST_F(AutoTaskCommandsTest, AddOnItsOwnThreadFinishesBeforeTheCommandsGo) {
    // Here the id comes as a JSON string, in the test before as a number; both are accepted.
    Answer(SeasonAnswer("true", "Second", "\"456\""));
    // The box has entries 0 and 1 only. The index is stored as given and the typed address is
    // shown in the row.
    box.state.currentIndex = 2;
    box.state.shownText = "http://typed.test/api";
    {
        // Nothing waits explicitly for the started thread. The file is read right after this
        // block, so the destructor has to hold until the add is finished.
        AutoTaskCommands threaded{list, dialogs, service, box, threads};
        threaded.StartAddAutoTask("https://site.test/bangumi/play/ss456", 80);
    }
    EXPECT_EQ(ReadFile(path), kLineB);
    EXPECT_EQ(list.RowAt(0)->endpoint, "http://typed.test/api");
}

TEST_F(AutoTaskCommandsTest, DeleteAsksAndRemovesOnlyOnOk) {
    WriteFile(path, kLineA + "\r\n" + kLineB);
    list.LoadAutoTaskList(box.state);

    // With no row selected there is a warning and no question, so this call uses up no queued
    // answer.
    commands.DeleteAutoTask(std::nullopt);
    dialogs.QueueAnswer(DialogAnswer::Cancel);
    commands.DeleteAutoTask(0);
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineB);

    dialogs.QueueAnswer(DialogAnswer::Ok);
    commands.DeleteAutoTask(0);
    EXPECT_EQ(ReadFile(path), kLineB);
    // The remaining task moves up to number 1. Its index 2 lies past the two entries of the box,
    // so the column shows the selected entry.
    EXPECT_EQ(list.Rows(), (std::vector<AutoTaskRow>{{1, "Second", "456", parsing.Endpoint()}}));

    const Shown question{"确定要删除自动任务 《番剧A》吗？", "提示", DialogIcon::Question,
                         DialogButtons::OkCancel};
    // The confirmed deletion adds no box of its own: one warning and two questions are all.
    EXPECT_EQ(
        test::Boxes(dialogs),
        (std::vector<Shown>{{"你还没有选中任务", "", DialogIcon::Warning}, question, question}));
}

TEST_F(AutoTaskCommandsTest, ChangeEndpointReportsSuccessAndFailure) {
    WriteFile(path, kLineA + "\r\n" + kLineB);
    list.LoadAutoTaskList(box.state);
    box.state.currentIndex = 1;
    box.state.shownText = "http://b.test/api";

    commands.ChangeAutoTaskEndpoint(std::nullopt);
    // Succeeds and stores index 1 for the first task; only the later change meets a file that no
    // longer matches.
    commands.ChangeAutoTaskEndpoint(0);
    WriteFile(path, kLineB);  // changed behind the program's back
    commands.ChangeAutoTaskEndpoint(1);

    // "番剧A\r\n123\r\n1"
    EXPECT_EQ(list.RowAt(0)->endpoint, "http://b.test/api");
    EXPECT_EQ(test::Boxes(dialogs),
              (std::vector<Shown>{{"你还没有选中任务", "", DialogIcon::Warning},
                                  {"选中任务的接口已修改", "", DialogIcon::Information},
                                  {"写入文件失败", "", DialogIcon::Error}}));
    EXPECT_EQ(ReadFile(path), kLineB);
}

TEST(PlanOpenAutoTaskTest, ChoosesTheTasksEndpoint) {
    // A cell that matches an entry selects that entry. An http or https address the box does not
    // have, in either case of letters, gives no entry and is put in the edit field. Anything else,
    // such as ftp or an empty cell, falls back to entry 0 and the default endpoint.
    const EndpointBoxState box{{"默认接口", "http://a.test/api"}, 1, "http://a.test/api"};
    struct Case {
        std::string cell;
        std::optional<int> entry;
        std::string editText;
        std::string endpoint;
    } cases[] = {
        {"默认接口", 0, "", "http://default.test/api"},
        {"http://a.test/api", 1, "", "http://a.test/api"},
        {"HTTPS://gone.test/api", std::nullopt, "HTTPS://gone.test/api", "HTTPS://gone.test/api"},
        {"ftp://a.test/api", 0, "", "http://default.test/api"},
        {"", 0, "", "http://default.test/api"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const OpenAutoTaskPlan plan = PlanOpenAutoTask(
            {1, "番剧A", "28", c.cell}, box, "https://site.test", "http://default.test/api");
        EXPECT_EQ(plan.link, "https://site.test/bangumi/play/ss28");
        EXPECT_EQ(plan.entryIndex, c.entry);
        EXPECT_EQ(plan.editText, c.editText);
        EXPECT_EQ(plan.endpoint, c.endpoint);
    }
}

// Like a plain video this answer has bangumi false and an empty season_id; the list_ fields are
// what make it acceptable as a subscription.
std::string FolderAnswer(const std::string& url) {
    return R"({"code":200,"msg":"","data":{"title":"我的收藏","videos":0,"bangumi":false,)"
           R"("total":0,"season_id":"","part":1,"list":[],"list_type":"favorites",)"
           R"("list_key":"fav:345","list_url":")" +
           url + R"(","list_page":1,"next_page":0,"list_total":0,"skipped":0}})";
}

TEST_F(AutoTaskCommandsTest, AListIsSubscribedByItsKeyOnceAndOpensAtItsOwnPage) {
    const std::string url = "https://space.bilibili.com/1/favlist?fid=345";
    Answer(FolderAnswer(url));
    commands.AddAutoTask("https://www.bilibili.com/medialist/detail/ml345", 80);
    EXPECT_TRUE(test::Boxes(dialogs).empty());
    // The record holds the address from the service's answer, not the one the user entered, and
    // the index 1 of the selected entry.
    EXPECT_EQ(ReadFile(path), AutoTaskLine({"我的收藏", "fav:345", 1, url}));
    ASSERT_EQ(list.RowCount(), 1u);
    EXPECT_EQ(*list.RowAt(0), (AutoTaskRow{1, "我的收藏", "fav:345", parsing.Endpoint(), url}));

    // A different address than before but the same list key, so it is a duplicate, with its own
    // wording for lists.
    commands.AddAutoTask(url, 80);
    EXPECT_EQ(test::Boxes(dialogs),
              (std::vector<Shown>{{"存在相同的视频列表，添加失败", "", DialogIcon::Warning}}));
    EXPECT_EQ(list.RowCount(), 1u);
    // A list opens at its stored address; a season's link is put together from its id.
    EXPECT_EQ(commands.OpenAutoTask(0, "https://builtin.invalid/api")->link, url);

    // An address the service gave that could not be sent on is no list to keep.
    test::RecordingDialogs seen;
    AutoTaskCommands add{list, seen, service, box, threads};
    Answer(FolderAnswer("javascript:alert(1)"));
    // The key is again fav:345, yet the box reports an unusable answer and not a duplicate: the
    // address is judged first.
    add.AddAutoTask(url + "&x", 80);
    EXPECT_EQ(test::Boxes(seen),
              (std::vector<Shown>{{"解析返回数据失败", "错误", DialogIcon::None}}));
    EXPECT_EQ(list.RowCount(), 1u);
}

}  // namespace
}  // namespace ferrodot
