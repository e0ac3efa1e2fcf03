/*
 * Drives LinkParser from a pasted text to the rows shown, with canned HTTP answers in place of the
 * service. A parse requests its answers on a worker thread and queues the results for the UI
 * thread, where they fill the shared video list, the fake view and the announcement. The fakes and
 * dialogs write to one event log, so tests check the order of effects as well as the result. A
 * test must wait for the parses before it runs the UI queue, which Settle does, and a newer parse
 * makes the results of an older one void.
 */
#include "service_client/link_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/url_encoding.h"
#include "service_client/listing_layout.h"
#include "service_client/parse_service.h"
#include "service_client/recording_http_client.h"
#include "service_client/service_fakes.h"
#include "service_client/video_list.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using Events = std::vector<std::string>;

// The usual successful answer: three parts, of which the link names part 2. With positions counted
// from 0, this makes the selected row 1.
const char* kThreeParts = R"({"code":200,"api_msg":"","data":{"title":"Work","videos":3,
    "bangumi":false,"total":3,"part":2,"list":[
    {"name":"P1","cid":101,"avid":1,"bvid":"BV1"},
    {"name":"P2","cid":102,"avid":1,"bvid":"BV1"},
    {"name":"P3","cid":103,"avid":1,"bvid":"BV1"}]}})";

class LinkParserTest : public ::testing::Test {
  protected:
    LinkParserTest() {
        // Every box goes into the log; `onMessage` runs once while the next message box is open.
        dialogs.SetObserver([this](const test::RecordedDialog& shown) {
            log.Add(test::DialogEvent(shown));
            if (shown.kind != test::RecordedDialog::Kind::Message || !onMessage) return;
            // The callback is cleared before it runs, so a message box opened inside it cannot
            // start it again.
            std::exchange(onMessage, nullptr)();
        });
        // Fixed choices that the expected texts rely on: 720P is sent as qn=64, and without the
        // title option a part shows its name alone.
        preferences.UseEndpoint("http://endpoint.test/api.php");
        preferences.SetQuality("720P");
        preferences.SetAutoTitle(false);
    }

    // One click of "解析" with the answer `body`, carried through to the window.
    void Parse(const std::string& body, const std::string& link = "https://v.test/1") {
        http.SetBody(body);
        parser.ParseLink(link);
        Settle();
    }
    // The order matters: the workers queue their results for the UI, so running the queue before
    // they end could miss some of them.
    void Settle() {
        parser.WaitForParses();
        ui.RunAll();
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (const VideoRow& row : videoList.Rows()) titles.push_back(row.title);
        return titles;
    }

    // The parser is declared last and so destroyed first, while the services, list and view handed
    // to it still exist.
    test::TempDir temp;
    SettingsStore settings{temp / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    test::RecordingHttpClient http;
    // The key, the client version and the user agent given here reappear in the expected request
    // bodies and header.
    ParseService service{http, preferences,
                         ServiceIdentity{"Key0123456789abc", "6.4", "UA", "https://s.test", ""}};
    test::EventLog log;
    test::RecordingDialogs dialogs;
    std::function<void()> onMessage;
    test::QueuedUiThread ui;
    VideoList videoList;
    test::FakeVideoListView view{log};
    test::FakeAnnouncementBox announcement{log};
    BackgroundThreads threads;
    SystemClock clock;
    Logger logger{clock};
    LinkParser parser{LinkParserParts{service,
                                      Services{logger, dialogs, preferences, threads, clock}, ui,
                                      videoList, view, announcement}};
};

TEST_F(LinkParserTest, SendsTheListingRequestWithTheChosenQuality) {
    Parse(kThreeParts, "a b");
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://endpoint.test/api.php");
    // Letters are escaped too, so "a b" is sent as %61+%62. The cookie field is sent even when
    // empty, and a first request names no list page.
    EXPECT_EQ(requests[0].bodyText,
              "do=auto&url=%61+%62&qn=64&type=dash&get_video_url=0&clientkey=Key0123456789abc"
              "&client=6.4&cookie=");
    EXPECT_EQ(requests[0].extraHeaders, "user-agent: UA");
}

TEST_F(LinkParserTest, MultiPartAnswerFillsOneRowPerPartAndSelectsThePart) {
    Parse(kThreeParts);
    // The last two numbers are the part and the number of parts. The empty text before the link is
    // the video's own link, which only rows from a list carry.
    const std::vector<VideoRow> expected = {
        {"1", "P1", "101", "1", "BV1", "", "https://v.test/1", 1, 3},
        {"2", "P2", "102", "1", "BV1", "", "https://v.test/1", 2, 3},
        {"3", "P3", "103", "1", "BV1", "", "https://v.test/1", 3, 3},
    };
    EXPECT_EQ(videoList.Rows(), expected);
    EXPECT_EQ(view.rows, expected);
    EXPECT_EQ(view.selected, 1u);
    EXPECT_EQ(log.Events(), (Events{"announcement hidden", "rows 3", "select 1"}));

    preferences.SetAutoTitle(true);
    // The same answer now gives the work's title before each part name, which shows that the
    // option is read anew for each parse.
    Parse(kThreeParts);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Work P1", "Work P2", "Work P3"}));
}

// One answer with the titles it must give; `data` is the inside of the answer's data object and is
// wrapped before parsing.
struct LayoutCase {
    const char* name;
    const char* data;
    bool autoTitle;
    std::vector<std::string> titles;
    bool noPartsMessage;
};

TEST_F(LinkParserTest, LayoutFollowsPartsSeasonsAndFilms) {
    // A lone video or a film season (total 1) takes the work's title, not doubled by the title
    // option. One released episode of twelve keeps its own name, since more will follow. An
    // ordinary work without parts still gets a row, with a warning, whereas a season with nothing
    // released gets neither. With 97 videos claimed but two entries present, two rows result.
    const LayoutCase cases[] = {
        {"single video",
         R"("title":"Film","videos":1,"bangumi":false,"total":1,
            "list":[{"name":"only","cid":7,"avid":8,"bvid":"BV9"}])",
         true,
         {"Film"},
         false},
        {"first episode of twelve",
         R"("title":"Show","videos":1,"bangumi":true,"total":12,
            "list":[{"name":"第1话","cid":7,"avid":8,"bvid":"BV9"}])",
         false,
         {"第1话"},
         false},
        {"first episode of twelve with the work's title",
         R"("title":"Show","videos":1,"bangumi":true,"total":12,
            "list":[{"name":"第1话","cid":7,"avid":8,"bvid":"BV9"}])",
         true,
         {"Show 第1话"},
         false},
        {"film season",
         R"("title":"Movie","videos":1,"bangumi":true,"total":1,
            "list":[{"name":"正片","cid":7,"avid":8,"bvid":"BV9"}])",
         true,
         {"Movie"},
         false},
        {"no parts",
         R"("title":"Empty","videos":0,"bangumi":false,"total":0,"list":[])",
         true,
         {"Empty"},
         true},
        {"season without released episodes",
         R"("title":"Soon","videos":0,"bangumi":true,"total":12,"list":[])",
         true,
         {},
         false},
        {"more videos than list entries",
         R"("title":"Show","videos":97,"bangumi":true,"total":97,
            "list":[{"name":"第1话","cid":7},{"name":"第2话","cid":8}])",
         false,
         {"第1话", "第2话"},
         false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.SetAutoTitle(c.autoTitle);
        log.Clear();
        Parse(std::string(R"({"code":200,"data":{)") + c.data + "}}");
        EXPECT_EQ(Titles(), c.titles);
        const Events events = log.Events();
        // Searched for instead of comparing the whole log, because the other events differ from
        // case to case.
        const bool messaged =
            std::find(events.begin(), events.end(),
                      "message info 解析器|未获取到有效视频分集数据，可能无法下载") != events.end();
        EXPECT_EQ(messaged, c.noPartsMessage);
    }
    // The single video takes the ids of the first entry.
    Parse(R"({"code":200,"data":{"title":"F","videos":1,"list":[{"cid":7,"avid":8,"bvid":"B"}]}})");
    EXPECT_EQ(videoList.Rows(),
              (std::vector<VideoRow>{{"1", "F", "7", "8", "B", "", "https://v.test/1", 1, 1}}));
}

TEST_F(LinkParserTest, HugeTitlesAreBoundedBeforeTheyAreRepeated) {
    // Without a bound, this combines the title into ten thousand names: minutes of work.
    constexpr int kEntries = 10000;
    std::string list;
    for (int i = 0; i < kEntries; ++i)
        list += std::string(i > 0 ? "," : "") + R"({"name":"P","cid":)" + std::to_string(i) + "}";
    const std::string title(16u << 20, 'T');  // as large as a JSON answer may be
    JsonDocument json;
    ASSERT_TRUE(json.Parse(R"({"code":200,"data":{"title":")" + title + R"(","videos":)" +
                           std::to_string(kEntries) + R"(,"list":[)" + list + "]}}"));
    // Calls the layout directly, without a request or a window. Unbounded, each name would hold 16
    // MiB, about 156 GiB over ten thousand rows.
    const ListingLayout layout = LayOutListing(ReadWorkAnswer(json, ""), /*autoTitle=*/true);
    ASSERT_EQ(layout.rows.size(), static_cast<std::size_t>(kEntries));
    for (const VideoRow& row : layout.rows) ASSERT_LE(row.title.size(), kMaxCellBytes);
    // The title alone fills the cell, so the part name that would follow it is cut off entirely.
    EXPECT_EQ(layout.rows.back().title, std::string(kMaxCellBytes, 'T'));
}

TEST_F(LinkParserTest, NoPartsMessageComesAfterTheRow) {
    Parse(R"({"code":200,"data":{"title":"Empty","videos":0,"part":1}})");
    // The selection comes after the box is closed, so another parse can run in between; a later
    // test covers that case.
    EXPECT_EQ(log.Events(),
              (Events{"announcement hidden", "rows 1",
                      "message info 解析器|未获取到有效视频分集数据，可能无法下载", "select 0"}));
}

// An answer that must fail, with the complete log it leaves.
struct FailureCase {
    const char* name;
    const char* body;
    Events events;
};

TEST_F(LinkParserTest, FailuresEmptyTheListBeepAndShowTheirMessage) {
    // An answer that can be read sets or hides the announcement before the list is emptied, while
    // a missing or unreadable one leaves the announcement alone. An answer without a code counts
    // as refused even though it has data, and its msg is shown.
    const FailureCase cases[] = {
        {"no answer", "", {"rows 0", "beep", "message none 错误|获取接口数据失败"}},
        {"not JSON", "<html>", {"rows 0", "beep", "message none 错误|解析返回数据失败"}},
        {"refused",
         R"({"code":403,"msg":"请求过于频繁","api_msg":"服务维护中"})",
         {"announcement 服务维护中", "rows 0", "beep", "message none 错误|请求过于频繁"}},
        {"no code",
         R"({"msg":"?","data":{"videos":2}})",
         {"announcement hidden", "rows 0", "beep", "message none 错误|?"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is filled first, so that the empty list checked below is the work of the
        // failure.
        Parse(kThreeParts);
        log.Clear();
        Parse(c.body);
        EXPECT_EQ(log.Events(), c.events);
        // Rows of the earlier link would otherwise be queued as if they were this one's.
        EXPECT_EQ(videoList.RowCount(), 0u);
        EXPECT_TRUE(view.rows.empty());
    }
}

TEST_F(LinkParserTest, AnnouncementIsShownWithASuccessfulAnswer) {
    Parse(R"({"code":200,"api_msg":"新版本已发布","data":{"title":"T","videos":1}})");
    EXPECT_EQ(log.Events().front(), "announcement 新版本已发布");
}

TEST_F(LinkParserTest, HostileAnswersStayBounded) {
    std::string list = R"({"name":"P","cid":1})";
    // With the entry already present this makes kMaxVideoRows + 1, so exactly one entry has to be
    // dropped.
    for (long long i = 0; i < kMaxVideoRows; ++i) list += R"(,{"name":"P","cid":1})";
    Parse(R"({"code":200,"data":{"title":"T","videos":1e9,"bangumi":false,"list":[)" + list +
          "]}}");
    EXPECT_EQ(videoList.RowCount(), static_cast<std::size_t>(kMaxVideoRows));
    EXPECT_EQ(videoList.Row(kMaxVideoRows - 1)->id, std::to_string(kMaxVideoRows));

    // Only entries the list really holds become rows, whatever `videos` claims.
    Parse(R"({"code":200,"data":{"title":"T","videos":1e9,"bangumi":false}})");
    EXPECT_EQ(videoList.RowCount(), 0u);
    Parse(R"({"code":200,"data":{"title":"T","videos":2,"list":"nonsense"}})");
    EXPECT_EQ(videoList.RowCount(), 0u);

    const std::string huge(100 * 1024, 'x');
    // The first name is too long for a cell. In the other texts the bell, line break, tab and zero
    // byte each become one space, and the zero byte does not end the text.
    Parse(R"({"code":200,"api_msg":"a\u0007b","data":{"title":"T","videos":2,"list":[)"
          R"({"name":")" +
          huge + R"(","cid":1},{"name":"line\nbreak\ttab\u0000end","cid":2}]}})");
    ASSERT_EQ(videoList.RowCount(), 2u);
    EXPECT_EQ(videoList.Row(0)->title.size(), kMaxCellBytes);
    EXPECT_EQ(videoList.Row(1)->title, "line break tab end");
    // The log still holds the earlier parses, so it is read from the end: the announcement comes
    // before the rows and the selection.
    EXPECT_EQ(log.Events()[log.Events().size() - 3], "announcement a b");

    // Both numbers are far outside any integer type. The negative count acts like 0 and leaves one
    // row for the title, and the huge part selects nothing.
    Parse(R"({"code":200,"data":{"title":"T","videos":-1e300,"part":1e300}})");
    EXPECT_EQ(videoList.RowCount(), 1u);
    EXPECT_EQ(view.selected, std::nullopt);
}

TEST_F(LinkParserTest, LongTextsAreCutBetweenCharacters) {
    std::string name;
    while (name.size() < 2 * kMaxCellBytes) name += "字";  // three bytes each
    // Two videos are claimed so that the entry's name is used; with one, the row would take the
    // work's title, which is absent here.
    Parse(std::string(R"({"code":200,"data":{"videos":2,"list":[{"name":")") + name + R"("}]}})");
    const std::string title = videoList.Row(0)->title;
    EXPECT_LE(title.size(), kMaxCellBytes);
    // The limit need not be a multiple of three, so this holds only if the cut moves back to the
    // start of a character.
    EXPECT_EQ(title.size() % 3, 0u);
    EXPECT_EQ(title.substr(0, 3), "字");
}

TEST_F(LinkParserTest, OnlyTheLatestParseIsShown) {
    http.SetResponder([](const HttpRequestOptions& request) -> std::string {
        // The escaped bytes spell "old". That request gets no answer, which on its own would cause
        // a beep and an error box.
        if (request.bodyText.find("url=%6F%6C%64") != std::string::npos) return "";
        return kThreeParts;
    });
    parser.ParseLink("old");
    parser.ParseLink("new");
    Settle();
    // Both requests are sent, but the log below has no trace of the failure, so the older result
    // was dropped and not merely overwritten.
    EXPECT_EQ(http.Requests().size(), 2u);
    EXPECT_EQ(videoList.RowCount(), 3u);
    EXPECT_EQ(log.Events(), (Events{"announcement hidden", "rows 3", "select 1"}));
}

TEST_F(LinkParserTest, ParseStartedWhileTheNoPartsBoxIsOpenKeepsItsSelection) {
    // Runs while the first parse waits in its message box. The second parse fills the list and
    // selects position 1; when the box closes, the first must not go on to select its own position
    // 0.
    onMessage = [this] {
        http.SetBody(kThreeParts);
        parser.ParseLink("second");
        Settle();
    };
    Parse(R"({"code":200,"data":{"title":"Empty","videos":0,"part":1}})");
    EXPECT_EQ(videoList.RowCount(), 3u);
    EXPECT_EQ(view.selected, 1u);
}

TEST_F(LinkParserTest, ThreeDownloadClicksOnAnEmptyWindowArmTheSwitch) {
    // Each click with no link and no rows adds one to the count.
    for (int i = 0; i < 3; ++i) parser.DownloadSelectedTriggered("");
    EXPECT_EQ(parser.AdvancedClickCount(), 3);

    // At a count of exactly three, an empty link toggles the advanced mode instead of being
    // parsed. The count stays at 3, so the next call toggles it back.
    parser.ParseLink("");
    EXPECT_TRUE(preferences.AdvancedMode());
    parser.ParseLink("");
    EXPECT_FALSE(preferences.AdvancedMode());
    Settle();
    EXPECT_EQ(log.Events(), (Events{"message info |已启用高级功能！重启程序生效",
                                    "message info |已停用高级功能！重启程序生效"}));
    // Neither call reached the service.
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_EQ(parser.AdvancedClickCount(), 3);
}

TEST_F(LinkParserTest, FourDownloadClicksParseInstead) {
    // A fourth click passes the exact count of three, so the empty link is parsed as usual: one
    // request is sent and the count returns to 0.
    for (int i = 0; i < 4; ++i) parser.DownloadSelectedTriggered("");
    Parse("");
    EXPECT_FALSE(preferences.AdvancedMode());
    EXPECT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(parser.AdvancedClickCount(), 0);
}

TEST_F(LinkParserTest, DownloadClickWithALinkOrRowsResetsTheCount) {
    parser.DownloadSelectedTriggered("");
    parser.DownloadSelectedTriggered("");
    // A link in the box resets the two clicks counted so far.
    parser.DownloadSelectedTriggered("https://v.test/1");
    EXPECT_EQ(parser.AdvancedClickCount(), 0);

    Parse(kThreeParts);
    // With rows in the list the clicks are not counted even though the link is empty.
    for (int i = 0; i < 3; ++i) parser.DownloadSelectedTriggered("");
    EXPECT_EQ(parser.AdvancedClickCount(), 0);
}

TEST_F(LinkParserTest, TitleOptionIsStoredAndReparsesAFilledList) {
    // The list is still empty, so the option is stored but there is nothing to parse again.
    parser.TitleOptionChanged(true, "https://v.test/1");
    Settle();
    EXPECT_EQ(settings.ReadIni("下载", "多P自动加主标题", ""), "真");
    EXPECT_TRUE(http.Requests().empty());

    Parse(kThreeParts);
    parser.TitleOptionChanged(false, "https://v.test/1");
    Settle();
    EXPECT_EQ(settings.ReadIni("下载", "多P自动加主标题", ""), "假");
    // One request came from the parse and one from the changed option; the titles are laid out
    // from a new answer, not edited in place.
    EXPECT_EQ(http.Requests().size(), 2u);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"P1", "P2", "P3"}));

    // Rows are present but there is no link to ask for, so no third request is made.
    parser.TitleOptionChanged(true, "");
    Settle();
    EXPECT_EQ(http.Requests().size(), 2u);
}

// Page `page` of favourites folder 345 with one video per name; `next` 0 ends the list.
std::string FolderPage(int page, int next, const std::vector<std::string>& names,
                       const std::string& key = "fav:345") {
    std::string list;
    // Ids start at the page number times 100, so page 1 gives 101 and 102 and page 2 gives 201.
    // The link ends in the last digit of the id, which makes the links of 101 and 201 equal.
    int aid = page * 100;
    for (const std::string& name : names) {
        if (!list.empty()) list += ",";
        ++aid;
        list +=
            R"({"name":")" + name + R"(","cid":"","avid":)" + std::to_string(aid) +
            R"(,"bvid":"BV1x","episode_id":"","url":"https://www.bilibili.com/video/BV1xx411c7a)" +
            std::to_string(aid % 10) + R"(","videos":1})";
    }
    // The list key identifies the list across its pages; a test passes another key to imitate a
    // page from a different list.
    return R"({"code":200,"msg":"","api_msg":"","data":{"title":"收藏","videos":)" +
           std::to_string(names.size()) + R"(,"bangumi":false,"total":)" +
           std::to_string(names.size()) + R"(,"season_id":"","part":1,"list":[)" + list +
           R"(],"list_type":"favorites","list_key":")" + key +
           R"(","list_url":"https://space.bilibili.com/1/favlist?fid=345","list_page":)" +
           std::to_string(page) + R"(,"next_page":)" + std::to_string(next) +
           R"(,"list_total":3,"skipped":0}})";
}

// The page a request asks for: its list_page, 1 when it names none.
int AskedPage(const HttpRequestOptions& request) {
    const std::size_t at = request.bodyText.find("&list_page=");
    // 11 is the length of "&list_page=", and stoi stops at the & before the next field.
    return at == std::string::npos ? 1 : std::stoi(request.bodyText.substr(at + 11));
}

TEST_F(LinkParserTest, AListIsShownPageByPageAsItsPagesComeIn) {
    http.SetResponder([](const HttpRequestOptions& request) {
        return AskedPage(request) == 1 ? FolderPage(1, 2, {"甲", "乙"}) : FolderPage(2, 0, {"丙"});
    });
    parser.ParseLink("https://space.bilibili.com/1/favlist?fid=345");
    Settle();

    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request repeats the first with only list_page=2 added, before the cookie.
    EXPECT_EQ(requests[1].bodyText,
              "do=auto&url=" + UrlEncode("https://space.bilibili.com/1/favlist?fid=345") +
                  "&qn=64&type=dash&get_video_url=0&clientkey=Key0123456789abc&client=6.4"
                  "&list_page=2&cookie=");
    // The first page replaces the rows and sets the selection. The second only adds its row, so a
    // selection made in the meantime is not disturbed.
    EXPECT_EQ(log.Events(), (Events{"announcement hidden", "rows 2", "select 0", "more rows 1"}));
    const std::string folder = "https://space.bilibili.com/1/favlist?fid=345";
    // Numbering goes on across pages. Each row keeps the folder as its link, has its own video
    // link besides, and counts as part 1 of 1.
    const std::vector<VideoRow> expected = {
        {"1", "甲", "", "101", "BV1x", "https://www.bilibili.com/video/BV1xx411c7a1", folder, 1, 1,
         "收藏"},
        {"2", "乙", "", "102", "BV1x", "https://www.bilibili.com/video/BV1xx411c7a2", folder, 1, 1,
         "收藏"},
        {"3", "丙", "", "201", "BV1x", "https://www.bilibili.com/video/BV1xx411c7a1", folder, 1, 1,
         "收藏"},
    };
    EXPECT_EQ(videoList.Rows(), expected);
    EXPECT_EQ(view.rows, expected);

    // With the title option every row of every page starts with the list's title.
    preferences.SetAutoTitle(true);
    parser.ParseLink("https://space.bilibili.com/1/favlist?fid=345");
    Settle();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"收藏 甲", "收藏 乙", "收藏 丙"}));
}

TEST_F(LinkParserTest, APageThatFailsKeepsTheRowsSoFarAndSaysWhere) {
    // The second page is refused, missing, or from another list. In each case the two rows of page
    // 1 stay and the message names page 2, unlike a failed first page, which empties the list.
    const struct {
        std::string second;
        std::string message;
    } cases[] = {
        {R"({"code":-352,"msg":"请求被风控拦截"})", "列表未读完（第2页）：请求被风控拦截"},
        {"", "列表未读完（第2页）：获取接口数据失败"},
        {FolderPage(2, 0, {"丙"}, "fav:999"), "列表未读完（第2页）：返回的不是同一个列表"},
    };
    for (const auto& c : cases) {
        log.Clear();
        http.SetResponder([&](const HttpRequestOptions& request) {
            return AskedPage(request) == 1 ? FolderPage(1, 2, {"甲", "乙"}) : c.second;
        });
        parser.ParseLink("https://space.bilibili.com/1/favlist?fid=345");
        Settle();
        EXPECT_EQ(log.Events(), (Events{"announcement hidden", "rows 2", "select 0", "beep",
                                        "message none 错误|" + c.message}));
        EXPECT_EQ(videoList.RowCount(), 2u);
    }
}

TEST_F(LinkParserTest, ANewParseEndsTheReadingOfAnEarlierList) {
    // Two promises hold the worker inside its request for page 2: one reports that it got there,
    // the other lets it go on.
    std::promise<void> secondAsked;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> pagesAsked = 0;
    http.SetResponder([&](const HttpRequestOptions& request) -> std::string {
        if (request.bodyText.find(UrlEncode("favlist")) == std::string::npos) return kThreeParts;
        const int page = AskedPage(request);
        ++pagesAsked;
        if (page == 2) {
            // A promise can be set only once, so asking for page 2 again would throw here.
            secondAsked.set_value();
            released.wait();
        }
        // The next page is always named, so this list never ends by itself; only the new parse can
        // stop the reading.
        return FolderPage(page, page + 1, {"页" + std::to_string(page)});
    });
    parser.ParseLink("https://space.bilibili.com/1/favlist?fid=345");
    secondAsked.get_future().wait();
    // Shows page 1 first, so the new parse has rows of the folder to replace.
    ui.RunAll();
    parser.ParseLink("https://v.test/1");
    release.set_value();
    Settle();
    // Page 3 was never asked for, although the answer for page 2 named it.
    EXPECT_EQ(pagesAsked, 2);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(videoList.Row(0)->listTitle, "");
}

// The part a row stands for: its link and part, "list" for a video of a list.
std::vector<std::string> Sources(const std::vector<VideoRow>& rows) {
    std::vector<std::string> sources;
    sources.reserve(rows.size());
    for (const VideoRow& row : rows) {
        sources.push_back(row.id + " " + row.link + " " +
                          (row.videoLink.empty()
                               ? std::to_string(row.part) + "/" + std::to_string(row.parts)
                               : "list " + row.listTitle));
    }
    return sources;
}

TEST_F(LinkParserTest, SeveralLinksListEveryPartOfEachInTurnAndOneBoxNamesTheFailures) {
    const std::string folder = "https://space.bilibili.com/1/favlist?fid=345";
    http.SetResponder([&](const HttpRequestOptions& request) -> std::string {
        const auto asks = [&](const std::string& link) {
            // The closing & makes the whole link match, so one link cannot be taken for a longer
            // one that begins with it.
            return request.bodyText.find("url=" + UrlEncode(link) + "&") != std::string::npos;
        };
        if (asks("https://v.test/one"))
            return R"({"code":200,"data":{"title":"One","videos":1,"part":1,
                "list":[{"cid":1,"avid":1,"bvid":"BV1"}]}})";
        if (asks("https://v.test/bad"))
            return R"({"code":404,"msg":"视频不存在","api_msg":"公告"})";
        if (asks("https://v.test/gone")) return "";
        if (asks(folder))
            return AskedPage(request) == 1 ? FolderPage(1, 2, {"甲", "乙"})
                                           : FolderPage(2, 0, {"丙"});
        return kThreeParts;
    });
    // One per line, and several in one line of pasted text.
    parser.ParseLink("https://v.test/one\n【坏】 https://v.test/bad https://v.test/three\n" +
                     folder + " https://v.test/gone");
    Settle();

    // Numbers run on through all links, and the failed ones use none.
    EXPECT_EQ(Sources(videoList.Rows()),
              (std::vector<std::string>{"1 https://v.test/one 1/1", "2 https://v.test/three 1/3",
                                        "3 https://v.test/three 2/3", "4 https://v.test/three 3/3",
                                        "5 " + folder + " list 收藏", "6 " + folder + " list 收藏",
                                        "7 " + folder + " list 收藏"}));
    EXPECT_EQ(view.rows, videoList.Rows());
    // One request for each of the five links, plus one for the folder's second page.
    EXPECT_EQ(http.Requests().size(), 6u);
    const std::string failures =
        "以下链接解析失败：\nhttps://v.test/bad：视频不存在\n"
        "https://v.test/gone：获取接口数据失败";
    // The first link replaces the old rows and the later ones add theirs. With several links no
    // part is selected, even where an answer names one. A failure shows at most its announcement
    // at its turn, and a single beep and box report the failures together at the end.
    EXPECT_EQ(log.Events(),
              (Events{"announcement hidden", "rows 1", "select none", "announcement 公告",
                      "announcement hidden", "more rows 3", "announcement hidden", "more rows 2",
                      "more rows 1", "beep", "message none 错误|" + failures}));
}

TEST_F(LinkParserTest, SeveralLinksOfWhichTheFirstFailsStillEmptyTheOldList) {
    Parse(kThreeParts);
    http.SetResponder([](const HttpRequestOptions& request) -> std::string {
        return request.bodyText.find(UrlEncode("https://v.test/b")) != std::string::npos
                   ? R"({"code":200,"data":{"title":"B","videos":1,"list":[{"cid":2}]}})"
                   : "";
    });
    log.Clear();
    parser.ParseLink("https://v.test/a https://v.test/b");
    Settle();
    EXPECT_EQ(Sources(videoList.Rows()), (std::vector<std::string>{"1 https://v.test/b 1/1"}));
    // The old rows go as soon as the first link fails, so the rows of the second are added to an
    // empty list. The beep and the box still wait for the last link.
    EXPECT_EQ(log.Events(),
              (Events{"rows 0", "select none", "announcement hidden", "more rows 1", "beep",
                      "message none 错误|以下链接解析失败：\nhttps://v.test/a：获取接口数据失败"}));
}

TEST_F(LinkParserTest, ALaterParseStopsAnEarlierOneBetweenItsLinks) {
    // Holds the first parse inside its request for link a, so that the new parse surely begins
    // between its two links.
    std::promise<void> asked;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    http.SetResponder([&](const HttpRequestOptions& request) -> std::string {
        if (request.bodyText.find(UrlEncode("https://v.test/a")) != std::string::npos) {
            asked.set_value();
            released.wait();
        }
        return kThreeParts;
    });
    parser.ParseLink("https://v.test/a https://v.test/b");
    asked.get_future().wait();
    parser.ParseLink("https://v.test/c");
    // The release must come before Settle, which would otherwise wait forever for the worker held
    // in the request.
    release.set_value();
    Settle();

    std::vector<std::string> asks;
    for (const auto& request : http.Requests()) {
        const std::string& body = request.bodyText;
        // 12 is the length of "do=auto&url=", so this leaves the escaped link up to the quality
        // field.
        asks.push_back(body.substr(12, body.find("&qn=") - 12));
    }
    // The two parses overlap, so sorting keeps the check independent of which request was recorded
    // first. Link b must be absent, since its parse was stopped before reaching it.
    std::sort(asks.begin(), asks.end());
    EXPECT_EQ(asks, (std::vector<std::string>{UrlEncode("https://v.test/a"),
                                              UrlEncode("https://v.test/c")}));
    EXPECT_EQ(Sources(videoList.Rows()),
              (std::vector<std::string>{"1 https://v.test/c 1/3", "2 https://v.test/c 2/3",
                                        "3 https://v.test/c 3/3"}));
}

}  // namespace
}  // namespace ferrodot
