/*
 * Drives the site client against a fake site and checks both what callers get back and what went
 * over the wire. A test first registers videos, seasons, short links or canned answers, then calls
 * ListLink, then reads the Listing or error and the requests the fake recorded. The fixture
 * supplies the shared client, HTTP layer, clock and back-off recorder, so time and retry pauses
 * can be steered and inspected without real waiting. Request counts accumulate within a test,
 * which makes the order of calls matter wherever a count or an index into the recorded requests is
 * checked. Tests needing other endpoints or limits build a second client on the same shared
 * pieces.
 */
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "site/web_ticket.h"
#include "site_test_fixture.h"
#include "support/raw_tcp_server.h"
#include "support/scoped_env.h"

namespace ferrodot::site::test {
namespace {

using ferrodot::test::FakeResponse;
using ferrodot::test::FakeVideo;
using ferrodot::test::SiteSeason;

// The parts carry cids 5001 and 5002, so a check on entry 1 can tell the second part from the
// first by number as well as by name.
FakeVideo TwoPartVideo() {
    return FakeVideo{170001, "BV17x411w7KC", "两部分的视频", {{5001, "上集"}, {5002, "下集"}}, ""};
}

// Has four episodes although three are expected in listings: the third, 281299, is marked as a
// trailer. It sits before the SP episode on purpose, so a part number counted before trailers are
// dropped would be off by one.
SiteSeason ThreeEpisodeSeason() {
    // The 12 is the announced total, not the number of episodes below. Tests that expect a total
    // of 12 also rely on the season counting as ongoing, which is how it stands when finished is
    // not set.
    SiteSeason season{28747, 28222837, "测试番剧", 12, {}};
    season.episodes = {{281280, 9001, "BV1aa411a7aa", 7001, "1", "出发", ""},
                       {281281, 9002, "BV1bb411b7bb", 7002, "2", "", "会员"},
                       {281299, 9003, "BV1cc411c7cc", 7003, "3", "下集预告", "预告"},
                       {281282, 9004, "BV1dd411d7dd", 7004, "SP", "特别篇", ""}};
    return season;
}

// The link form decides just the selected part. p=2 gives part 2 and the forms without p give part
// 1, while the entries are the whole video each time.
TEST_F(SiteClientTest, ListsThePartsOfAVideoByEveryLinkForm) {
    site.AddVideo(TwoPartVideo());
    const struct {
        const char* link;
        int part;
    } rows[] = {{"https://www.bilibili.com/video/BV17x411w7KC?p=2", 2},
                {"https://www.bilibili.com/video/av170001", 1},
                {"av170001", 1},
                {"BV17x411w7KC", 1}};
    for (const auto& row : rows) {
        const auto listing = client.ListLink(row.link, "");
        // A fatal assertion, because the next step reads Value(), which is there for a successful
        // result. The row's link is printed since the loop gives no other clue to which form
        // failed.
        ASSERT_TRUE(listing.Ok()) << row.link << ": " << listing.Error().message;
        const Listing& value = listing.Value();
        EXPECT_FALSE(value.bangumi);
        EXPECT_EQ(value.title, "两部分的视频");
        EXPECT_EQ(value.seasonId, 0);
        EXPECT_EQ(value.total, 2);
        EXPECT_EQ(value.part, row.part) << row.link;
        ASSERT_EQ(value.entries.size(), 2u);
        EXPECT_EQ(value.entries[1].name, "下集");
        EXPECT_EQ(value.entries[1].cid, 5002);
        EXPECT_EQ(value.entries[1].avid, 170001);
        EXPECT_EQ(value.entries[1].bvid, "BV17x411w7KC");
        EXPECT_EQ(value.entries[1].episodeId, 0);
    }
}

// The three values miss the range 1 to 2 in different ways: 3 is past the end, 0 is below the
// first part, and 99999999999 does not fit in 32 bits. The last must give the same range error,
// not wrap round to some valid part or fall back to part 1.
TEST_F(SiteClientTest, APartTheVideoDoesNotHaveIsAnErrorNotTheFirstPart) {
    site.AddVideo(TwoPartVideo());
    for (const char* link : {"https://www.bilibili.com/video/av170001?p=3",
                             "https://www.bilibili.com/video/BV17x411w7KC?p=0",
                             "https://www.bilibili.com/video/av170001?p=99999999999"}) {
        const auto listing = client.ListLink(link, "");
        ASSERT_FALSE(listing.Ok()) << link;
        EXPECT_EQ(listing.Error().code, 400);
        EXPECT_EQ(listing.Error().message, "分P序号超出范围：该视频共 2 个分P");
    }
}

// The three listings differ in their cookie: one brings its own buvid3, one has a session without
// it, one is empty. The checks on views[0] to views[2] depend on this order.
TEST_F(SiteClientTest, SendsBrowserHeadersAndTheCookieUnchanged) {
    site.AddVideo(TwoPartVideo());
    ASSERT_TRUE(client.ListLink("av170001", "SESSDATA=a%2Cb; buvid3=MINE").Ok());
    ASSERT_TRUE(client.ListLink("av170001", "SESSDATA=x%2Cy").Ok());
    ASSERT_TRUE(client.ListLink("av170001", "").Ok());
    const auto views = site.RequestsTo("/x/web-interface/view");
    ASSERT_EQ(views.size(), 3u);
    for (const auto& view : views) {
        EXPECT_EQ(view.Header("User-Agent"), kBrowserUserAgent);
        EXPECT_EQ(view.Header("Referer"), "https://www.bilibili.com/");
        EXPECT_EQ(view.Header("Origin"), "https://www.bilibili.com");
        EXPECT_NE(view.Header("Accept-Encoding").find("gzip"), std::string::npos);
    }
    // The ticket and its expiry go at the end of each cookie, whatever the user supplied before
    // them.
    const std::string ticket = std::string("bili_ticket=") +
                               ferrodot::test::FakeVideoSite::kTicket +
                               "; bili_ticket_expires=1702463200";
    // The user's own buvid3 is kept and neither fetched id is added, not even buvid4. The comma
    // stands where the client sent %2C, because the fake server decodes it.
    EXPECT_EQ(views[0].Header("Cookie"), "SESSDATA=a,b; buvid3=MINE; " + ticket);
    // Without a buvid3 in the user's cookie, the fetched pair is put between the user's part and
    // the ticket.
    EXPECT_EQ(views[1].Header("Cookie"), "SESSDATA=x,y; buvid3=B3-FAKE; buvid4=B4-FAKE; " + ticket);
    EXPECT_EQ(views[2].Header("Cookie"), "buvid3=B3-FAKE; buvid4=B4-FAKE; " + ticket);
    EXPECT_EQ(site.RequestsTo("/x/frontend/finger/spi").size(), 1u);  // asked once, kept
    // The server library decodes %XX in header values, so the exact bytes are read raw.
    std::string head;
    // The handler writes to head by reference, so head is declared first and outlives the server.
    // Each connection overwrites it, leaving the request read last.
    ferrodot::test::RawTcpServer raw([&head](int socket) {
        head = ferrodot::test::ReadHttpRequest(socket);
        // The Content-Length of 2 matches the body {}, so the client sees a complete answer. It
        // holds no listing, which is fine because the check is on the bytes sent.
        ferrodot::test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    });
    SiteEndpoints rawEndpoints;
    rawEndpoints.api = "http://127.0.0.1:" + std::to_string(raw.port());
    // Shares the fixture's HTTP layer, clock and back-off, but points its API base at the raw
    // server.
    SiteClient rawClient(http, rawEndpoints, "agent", clock, backOff);
    (void)rawClient.ListLink("av170001", "SESSDATA=a%2Cb; buvid3=MINE");
    // The raw server hands out no ticket, so the cookie goes as the user set it.
    EXPECT_NE(head.find("\r\nCookie: SESSDATA=a%2Cb; buvid3=MINE\r\n"), std::string::npos) << head;
    // A cookie cannot add header lines of its own.
    ASSERT_TRUE(client.ListLink("av170001", "a=1\r\nX-Injected: yes").Ok());
    // back() is the listing just made, whose cookie contained a line break. That request still
    // succeeded, so the cookie text did not spoil it either.
    EXPECT_FALSE(site.RequestsTo("/x/web-interface/view").back().HasHeader("X-Injected"));
}

// Follows the running number of ticket requests: 1 after three listings, 2 after a block, 3 a day
// later and 4 once the ticket has expired. Each stage builds on the ticket and clock left by the
// one before.
TEST_F(SiteClientTest, AWebTicketIsAskedForOnceADayAndOnceMoreAfterABlock) {
    // The signature depends on the timestamp passed in, so a fixed second pins the result to one
    // known value.
    EXPECT_EQ(WebTicketSign(1700000000),
              "bb79f0d980ffbb51597aa1a3e8b55603025cc1322ac766f4c1a98852e6182514");
    site.AddVideo(TwoPartVideo());
    const std::string cookie = "SESSDATA=s; bili_jct=0f1e2d3c";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.ListLink("av170001", cookie).Ok());
    auto asks = site.RequestsTo(kWebTicketPath);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].method, "POST");
    // The signed time and the ts field must be the same second, here the fixture clock's
    // 1702204169. The csrf value is the bili_jct taken from the user's cookie, and the brackets of
    // context[ts] travel as %5B and %5D.
    EXPECT_EQ(asks[0].query, "key_id=ec02&hexsign=" + WebTicketSign(1702204169) +
                                 "&context%5Bts%5D=1702204169&csrf=0f1e2d3c");
    EXPECT_EQ(asks[0].Header("Origin"), "https://www.bilibili.com");

    // A block asks for a new ticket once, however often the request is retried.
    const std::string blocked =
        R"({"code":-352,"message":"-352","ttl":1,"data":{"v_voucher":"v"}})";
    // From here the view address answers with a block, while the ticket address still works, so a
    // renewal is possible but does not lift the block.
    site.server().On("GET", "/x/web-interface/view",
                     FakeResponse{200, blocked, "application/json"});
    EXPECT_TRUE(client.ListLink("av170001", cookie).Error().riskControl);
    EXPECT_TRUE(client.ListLink("av170001", cookie).Error().riskControl);
    // One request from the first listings plus one for the block. The second blocked listing adds
    // none, or a lasting block would turn every listing into another ticket request.
    EXPECT_EQ(site.RequestsTo(kWebTicketPath).size(), 2u);

    // A day later it is asked for again; a failed ask leaves the requests without a ticket once
    // the old one has run out, and stops nothing.
    site.server().On("POST", kWebTicketPath, FakeResponse{503, "busy"});
    // Puts a good view answer back, so that the listings below can fail just because of the
    // ticket.
    site.server().On(
        "GET", "/x/web-interface/view",
        FakeResponse{200, R"({"code":0,"data":{"aid":170001,"title":"t","pages":[{"cid":5001}]}})",
                     "application/json"});
    // Takes the clock from 1702204169 to about 1702290569. That is time for a renewal but still
    // before the expiry 1702463200, so after the 503 the old ticket is still sent.
    clock.Advance(std::chrono::minutes(24 * 60));
    ASSERT_TRUE(client.ListLink("av170001", cookie).Ok());
    EXPECT_EQ(site.RequestsTo(kWebTicketPath).size(), 3u);
    EXPECT_NE(site.RequestsTo("/x/web-interface/view").back().Header("Cookie").find("bili_ticket="),
              std::string::npos);
    // Now four days after the start, about 1702549769, which is past 1702463200. The old ticket
    // has to go, and the cookie is the user's text plus the two fetched ids.
    clock.Advance(std::chrono::minutes(3 * 24 * 60));
    ASSERT_TRUE(client.ListLink("av170001", cookie).Ok());
    EXPECT_EQ(site.RequestsTo(kWebTicketPath).size(), 4u);
    EXPECT_EQ(site.RequestsTo("/x/web-interface/view").back().Header("Cookie"),
              cookie + "; buvid3=B3-FAKE; buvid4=B4-FAKE");
}

// A season or media link selects part 1, an episode link the position of that episode among the
// listed ones. ep281282 is fourth in the fake data but part 3, because the trailer before it is
// not counted.
TEST_F(SiteClientTest, ListsASeasonBySeasonEpisodeAndMediaLink) {
    site.AddSeason(ThreeEpisodeSeason());
    const struct {
        const char* link;
        int part;
    } rows[] = {{"https://www.bilibili.com/bangumi/play/ss28747", 1},
                {"https://www.bilibili.com/bangumi/play/ep281281", 2},
                {"https://www.bilibili.com/bangumi/play/ep281282", 3},
                {"https://www.bilibili.com/bangumi/media/md28222837", 1}};
    for (const auto& row : rows) {
        const auto listing = client.ListLink(row.link, "");
        ASSERT_TRUE(listing.Ok()) << row.link << ": " << listing.Error().message;
        const Listing& value = listing.Value();
        EXPECT_TRUE(value.bangumi);
        EXPECT_EQ(value.title, "测试番剧");
        EXPECT_EQ(value.seasonId, 28747);
        // The announced total, which differs from the three entries listed while the season is
        // still running.
        EXPECT_EQ(value.total, 12);
        EXPECT_EQ(value.part, row.part) << row.link;
        ASSERT_EQ(value.entries.size(), 3u);  // the trailer is left out
        // A numeric title such as 1 is wrapped as 第1话 and followed by the long title. With no long
        // title nothing trails, as in 第2话, and a title that is not a number, like SP, is used as
        // it is.
        EXPECT_EQ(value.entries[0].name, "第1话 出发");
        EXPECT_EQ(value.entries[1].name, "第2话");
        EXPECT_EQ(value.entries[2].name, "SP 特别篇");
        EXPECT_EQ(value.entries[2].episodeId, 281282);
        EXPECT_EQ(value.entries[2].cid, 7004);
        EXPECT_EQ(value.entries[2].avid, 9004);
        EXPECT_EQ(value.entries[2].bvid, "BV1dd411d7dd");
    }
}

// The total says how many episodes to expect, so that a caller can compare it with what is out.
// Zero means that no such number is known.
TEST_F(SiteClientTest, ASeasonsTotalIsWhatTheReleasedEpisodesAreComparedWith) {
    // Three main episodes are released (the trailer is not one).
    const struct {
        bool finished;
        int announced;
        int total;
    } rows[] = {
        {true, 12, 3},    // finished: its main episodes, whatever it announced
        {true, 2, 3},     // a finished season announced smaller than it is
        {true, -1, 3},    //
        {false, 12, 12},  // ongoing: the announced total while more are to come
        {false, 3, 0},    // ongoing with all it announced out: not known
        {false, -1, 0},   // ongoing without an announced total
    };
    for (const auto& row : rows) {
        SiteSeason season = ThreeEpisodeSeason();
        // Gives each row a season id of its own: 30112, 30102 and 30099 for the finished ones,
        // 30012, 30003 and 29999 for the ongoing ones. With a shared id, a row could be answered
        // with an earlier row's season.
        season.seasonId = 30000 + row.announced + (row.finished ? 100 : 0);
        season.finished = row.finished;
        season.total = row.announced;
        site.AddSeason(season);
        const auto listing = client.ListLink(
            "https://www.bilibili.com/bangumi/play/ss" + std::to_string(season.seasonId), "");
        ASSERT_TRUE(listing.Ok()) << listing.Error().message;
        // The entries stay at three in each row: finished and the announced number affect the
        // total alone.
        EXPECT_EQ(listing.Value().entries.size(), 3u);
        EXPECT_EQ(listing.Value().total, row.total) << row.finished << " " << row.announced;
    }
}

// An episode outside the main list brings up its own section in place of the season's episodes,
// under the same title and season id. The total is then the section's size, 3 or 1, not the
// announced 12.
TEST_F(SiteClientTest, AnEpisodeOfASectionListsThatSection) {
    SiteSeason season = ThreeEpisodeSeason();
    // Two of these three are marked as trailers, yet the section lists all three. Trailers are
    // left out of the main list, not of a section someone links to.
    season.sections = {{"PV&其他",
                        {{405001, 9101, "BV1pv411a7aa", 8101, "PV1", "先导预告", "预告"},
                         {405002, 9102, "BV1pv411a7ab", 8102, "PV2", "正式预告", "预告"},
                         {405003, 9103, "BV1pv411a7ac", 8103, "OP", "片头曲", ""}}},
                       {"特别篇", {{406001, 9201, "BV1sp411a7aa", 8201, "SP1", "", ""}}}};
    site.AddSeason(season);
    const struct {
        const char* link;
        std::size_t entries;
        int part;
        std::int64_t cid;  // of the part the link points at
        int total;
    } rows[] = {{"https://www.bilibili.com/bangumi/play/ep405002", 3, 2, 8102, 3},
                {"https://www.bilibili.com/bangumi/play/ep406001", 1, 1, 8201, 1},
                {"https://www.bilibili.com/bangumi/play/ep281281", 3, 2, 7002, 12},
                {"https://www.bilibili.com/bangumi/play/ss28747", 3, 1, 7001, 12}};
    for (const auto& row : rows) {
        const auto listing = client.ListLink(row.link, "");
        ASSERT_TRUE(listing.Ok()) << row.link << ": " << listing.Error().message;
        const Listing& value = listing.Value();
        EXPECT_EQ(value.title, "测试番剧");
        EXPECT_EQ(value.seasonId, 28747);
        ASSERT_EQ(value.entries.size(), row.entries) << row.link;
        EXPECT_EQ(value.part, row.part) << row.link;
        // part counts from 1 and entries from 0, hence the subtraction. ep405002 is part 2, so
        // entries[1] must have cid 8102.
        EXPECT_EQ(value.entries[static_cast<std::size_t>(value.part - 1)].cid, row.cid) << row.link;
        EXPECT_EQ(value.total, row.total) << row.link;
    }
    const auto pv = client.ListLink("https://www.bilibili.com/bangumi/play/ep405001", "");
    ASSERT_TRUE(pv.Ok());
    EXPECT_EQ(pv.Value().entries[0].name, "PV1 先导预告");
    EXPECT_EQ(pv.Value().entries[0].episodeId, 405001);
    EXPECT_EQ(pv.Value().entries[2].avid, 9103);
}

// The video's data names an episode page, and the client goes on to that season. Part 2 comes from
// the position of ep281281 there; the video by itself would give part 1.
TEST_F(SiteClientTest, AVideoThatIsABangumiEpisodeIsListedAsItsSeason) {
    site.AddSeason(ThreeEpisodeSeason());
    site.AddVideo(FakeVideo{9002,
                            "BV1bb411b7bb",
                            "第2话",
                            {{7002, "第2话"}},
                            "https://www.bilibili.com/bangumi/play/ep281281"});
    const auto listing = client.ListLink("av9002", "");
    ASSERT_TRUE(listing.Ok()) << listing.Error().message;
    EXPECT_TRUE(listing.Value().bangumi);
    EXPECT_EQ(listing.Value().seasonId, 28747);
    EXPECT_EQ(listing.Value().part, 2);
}

// The defaults are read before any variable is set, so the test needs FERRODOT_SITE_SHORT_LINKS to
// be unset in the surrounding environment.
TEST(SiteEndpointsTest, EachBaseCanBeReplacedFromTheEnvironment) {
    const SiteEndpoints defaults = SiteEndpointsFromEnvironment();
    EXPECT_EQ(defaults.shortLinks, "https://b23.tv");
    ferrodot::test::ScopedEnv api("FERRODOT_SITE_API", "http://127.0.0.1:1/api/");
    ferrodot::test::ScopedEnv passport("FERRODOT_SITE_PASSPORT", "http://127.0.0.1:2");
    ferrodot::test::ScopedEnv shortLinks("FERRODOT_SITE_SHORT_LINKS", "http://127.0.0.1:3/b23/");
    const SiteEndpoints replaced = SiteEndpointsFromEnvironment();
    // The trailing slash is dropped, so that appending a path such as /x/web-interface/view does
    // not produce a double slash.
    EXPECT_EQ(replaced.api, "http://127.0.0.1:1/api");
    EXPECT_EQ(replaced.passport, "http://127.0.0.1:2");
    EXPECT_EQ(replaced.shortLinks, "http://127.0.0.1:3/b23");
    // A base without a replacement keeps its default, even when others are replaced.
    EXPECT_EQ(replaced.site, "https://www.bilibili.com");
}

// Short links are resolved one redirect at a time. The first leads to another short link, the
// second to the video page, and p=2 must survive both hops along with the extra share parameter.
TEST_F(SiteClientTest, FollowsShortLinksAndStopsLoops) {
    site.AddVideo(TwoPartVideo());
    site.AddShortLink("/abcd123", "https://b23.tv/BV17x411w7KC");
    site.AddShortLink("/BV17x411w7KC", "https://www.bilibili.com/video/BV17x411w7KC?p=2&share=1");
    const auto listing = client.ListLink("https://b23.tv/abcd123", "");
    ASSERT_TRUE(listing.Ok()) << listing.Error().message;
    EXPECT_EQ(listing.Value().part, 2);
    // The short-link host gets no Cookie header at all, not even the fetched ids and ticket that
    // API requests carry.
    for (const auto& b23 : site.RequestsTo("/b23/abcd123")) EXPECT_FALSE(b23.HasHeader("Cookie"));

    site.AddShortLink("/loop1", "https://b23.tv/loop2");
    site.AddShortLink("/loop2", "https://b23.tv/loop1");
    // Neither address of the pair ever leads to a page, so following must end by itself, with a
    // 400 like other unusable links.
    const auto loop = client.ListLink("https://b23.tv/loop1", "");
    ASSERT_FALSE(loop.Ok());
    EXPECT_EQ(loop.Error().code, 400);

    // Builds a chain in which hop1 leads to hop2 and so on up to hop7. Starting at hop1, the fifth
    // request is hop5; its answer names hop6, which must not be requested.
    for (int i = 1; i <= 6; ++i) {
        site.AddShortLink("/hop" + std::to_string(i), "https://b23.tv/hop" + std::to_string(i + 1));
    }
    const auto tooLong = client.ListLink("https://b23.tv/hop1", "");
    ASSERT_FALSE(tooLong.Ok());
    EXPECT_EQ(tooLong.Error().code, 400);
    EXPECT_EQ(site.RequestsTo("/b23/hop6").size(), 0u);  // five hops at most

    // The target's path looks like a video of the site, but its host is another one. The host is
    // checked after a redirect as well as on the link first given.
    site.AddShortLink("/away123", "https://example.com/video/av170001");
    EXPECT_EQ(client.ListLink("https://b23.tv/away123", "").Error().code, 400);
}

TEST_F(SiteClientTest, ALinkThatIsNotTheSitesIsRefusedWithoutARequest) {
    const auto listing = client.ListLink("https://example.com/watch?v=1", "SESSDATA=secret");
    ASSERT_FALSE(listing.Ok());
    EXPECT_EQ(listing.Error().code, 400);
    EXPECT_EQ(listing.Error().message, "无法识别的链接");
    // Zero covers the id and ticket requests too, so the link is judged before any preparation for
    // a listing starts.
    EXPECT_EQ(site.server().RequestCount(), 0u);
}

// The user's text is a fixed phrase for the code, then a full-width colon and the site's own
// message. If the site sends no message the colon goes too, as the rows for -799 and 87007 show.
TEST_F(SiteClientTest, TheSitesCodesBecomeMessagesUsersUnderstand) {
    const struct {
        int code;
        const char* message;
        const char* expected;
    } rows[] = {
        {-404, "啥都木有", "视频不存在或已被删除：啥都木有"},
        {62002, "稿件不可见", "视频不存在或已被删除：稿件不可见"},
        {62004, "稿件审核中", "视频不存在或已被删除：稿件审核中"},
        {-10403, "抱歉您所在地区不可观看！", "地区限制或需要大会员：抱歉您所在地区不可观看！"},
        {-101, "账号未登录", "需要登录：账号未登录"},
        {-352, "风控校验失败", "请求被风控拦截，请稍后再试或设置Cookie：风控校验失败"},
        {-412, "请求被拦截", "请求被风控拦截，请稍后再试或设置Cookie：请求被拦截"},
        {-799, "", "请求过于频繁，请稍后再试"},
        {87007, "", "需要充电才能观看"},
        {87008, "充电专属视频", "需要充电才能观看：充电专属视频"},
    };
    for (const auto& row : rows) {
        site.server().On("GET", "/x/web-interface/view",
                         FakeResponse{200,
                                      "{\"code\":" + std::to_string(row.code) + ",\"message\":\"" +
                                          row.message + "\",\"data\":null}",
                                      "application/json"});
        // The recorder is shared by the rows, so it is emptied to let each row count its own
        // pauses.
        backOff.pauses.clear();
        const auto listing = client.ListLink("av170001", "SESSDATA=secret");
        ASSERT_FALSE(listing.Ok()) << row.code;
        EXPECT_EQ(listing.Error().code, row.code);
        EXPECT_EQ(listing.Error().message, row.expected);
        // Errors may be shown or logged, so no part of the user's cookie may turn up in them.
        EXPECT_EQ(listing.Error().message.find("secret"), std::string::npos);
        const bool riskControl = row.code == -352 || row.code == -412 || row.code == -799;
        EXPECT_EQ(listing.Error().riskControl, riskControl) << row.code;
        // The three risk-control codes are retried, with four pauses in between. The other codes
        // are final answers, where waiting would gain nothing, so they pause zero times.
        EXPECT_EQ(backOff.pauses.size(), riskControl ? 4u : 0u) << row.code;
    }
    // Code 0 without the data it promises is no success.
    site.server().On("GET", "/x/web-interface/view",
                     FakeResponse{200, R"({"code":0,"message":"0"})", "application/json"});
    EXPECT_EQ(client.ListLink("av170001", "").Error().code, 500);
}

// Each kind of failure has its own text, while the code is the HTTP status if there was one and
// 500 if no answer came, as for the refused connection.
TEST_F(SiteClientTest, TellsTransportFailuresApart) {
    site.server().On("GET", "/x/web-interface/view", FakeResponse{503, "busy"});
    EXPECT_EQ(client.ListLink("av170001", "").Error().message, "视频网站返回错误(HTTP 503)");
    EXPECT_EQ(client.ListLink("av170001", "").Error().code, 503);

    // Lists through a fresh client with its own API base and timeout. The other endpoints stay
    // those of the fixture, so the API address is what fails.
    auto listWith = [&](const std::string& api, long timeoutSeconds) {
        SiteEndpoints endpoints = Endpoints();
        endpoints.api = api;
        SiteRequestLimits limits;
        limits.timeoutSeconds = timeoutSeconds;
        SiteClient other(http, endpoints, "agent", clock, backOff, {}, limits);
        return other.ListLink("av170001", "SESSDATA=secret").Error();
    };
    const SiteError refused =
        listWith("http://127.0.0.1:" + std::to_string(ferrodot::test::ClosedPort()), 15);
    EXPECT_EQ(refused.message, "无法连接视频网站（连接被拒绝）");
    EXPECT_EQ(refused.code, 500);
    // A TLS handshake with a plain HTTP server fails.
    const SiteError tls = listWith("https://127.0.0.1:" + std::to_string(site.server().port()), 15);
    EXPECT_EQ(tls.message, "无法连接视频网站（安全连接失败）");

    // The id request is slowed as well as the view request, since this cookie has no buvid3 and
    // the ids are wanted too. Both sleep 2.5 seconds against a limit of 1 second, so neither can
    // answer in time.
    site.server().OnRaw("GET", "/x/frontend/finger/spi",
                        [](const httplib::Request&, httplib::Response& response) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                            response.set_content("{}", "application/json");
                        });
    site.server().OnRaw("GET", "/x/web-interface/view",
                        [](const httplib::Request&, httplib::Response& response) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                            response.set_content("{}", "application/json");
                        });
    const SiteError timedOut = listWith(site.BaseUrl(), 1);
    EXPECT_EQ(timedOut.message, "无法连接视频网站（连接超时）");
}

TEST_F(SiteClientTest, HostileAnswersGiveErrorsNotCrashes) {
    // A parser that recurses once per bracket could run out of stack at 100000 levels, so this has
    // to end as an ordinary error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Well-formed JSON with a title of 9 << 20, or 9437184, characters, and without the pages a
    // listing needs.
    const std::string huge = R"({"code":0,"data":{"title":")" + std::string(9u << 20, 'x') + "\"}}";
    // Each body breaks one expectation about type or range. For example, a cid of 1e300 fits no
    // 64-bit integer, and the code 18446744073709551615 is the largest unsigned 64-bit value,
    // which becomes -1 if simply converted to signed.
    const char* wrongTypes[] = {
        R"({"code":"0","data":{}})",
        R"({"code":0,"data":[1,2]})",
        R"({"code":0,"data":{"aid":"abc","pages":[{"cid":1}]}})",
        R"({"code":0,"data":{"aid":1,"pages":"many"}})",
        R"({"code":0,"data":{"aid":1,"pages":[{"cid":{"x":1}}]}})",
        R"({"code":0,"data":{"aid":1,"pages":[{"cid":1e300}]}})",
        R"({"code":0,"data":{"aid":1,"title":7,"pages":[null]}})",
        R"({"code":18446744073709551615,"data":{}})",
        "not json at all",
    };
    std::vector<std::string> bodies = {deep, huge};
    bodies.insert(bodies.end(), std::begin(wrongTypes), std::end(wrongTypes));
    for (const std::string& body : bodies) {
        site.server().On("GET", "/x/web-interface/view",
                         FakeResponse{200, body, "application/json"});
        const auto listing = client.ListLink("av170001", "");
        // Prints just the first 60 bytes, because two of the bodies are far too long for a failure
        // message.
        ASSERT_FALSE(listing.Ok()) << body.substr(0, 60);
        EXPECT_NE(listing.Error().code, 200);
        EXPECT_FALSE(listing.Error().message.empty());
    }
    // The season reader gets the same treatment: episodes is an object here where a list is
    // expected.
    site.server().On("GET", "/pgc/view/web/season",
                     FakeResponse{200, R"({"code":0,"result":{"season_id":1,"episodes":{}}})",
                                  "application/json"});
    EXPECT_FALSE(client.ListLink("https://www.bilibili.com/bangumi/play/ss1", "").Ok());
}

// Twelve threads share one client. The view handler measures how many of its requests overlap,
// which shows the client's limit from the server's side.
TEST_F(SiteClientTest, ManyListingsAtOnceKeepAtMostFourRequestsInFlight) {
    site.AddVideo(TwoPartVideo());
    site.AddSeason(ThreeEpisodeSeason());
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    // The returned handler keeps its own copy of body, since the argument is a temporary, but
    // refers to the two counters. They stay valid because the requests end before the threads are
    // joined.
    auto slow = [&](const std::string& body) {
        return [&, body](const httplib::Request&, httplib::Response& response) {
            const int now = ++inFlight;
            int seen = most.load();
            // Raises the maximum without a lock. If another thread changed it, the failed exchange
            // reloads seen: with now 3 and a stored 4, the loop ends and the 4 stays.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Holds each request open long enough for others to arrive. With instant answers the
            // overlap would be too rare to measure.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            --inFlight;
            response.set_content(body, "application/json");
        };
    };
    site.server().OnRaw("GET", "/x/web-interface/view",
                        slow(R"({"code":0,"data":{"aid":170001,"bvid":"BV17x411w7KC","title":"t",)"
                             R"("pages":[{"cid":5001,"part":"p1"}]}})"));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    // Threads 0, 3, 6 and 9 list the season and the other eight the video, so both kinds of
    // listing run side by side. Only the video requests pass through the counting handler.
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&, i] {
            const auto listing =
                i % 3 == 0 ? client.ListLink("https://www.bilibili.com/bangumi/play/ss28747", "")
                           : client.ListLink("av170001", "");
            const std::size_t expected = i % 3 == 0 ? 3 : 1;
            // Results are gathered in an atomic and checked after the join, so the worker threads
            // need no assertions of their own.
            if (listing.Ok() && listing.Value().entries.size() == expected) ++good;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 12);
    EXPECT_LE(most.load(), 4);
    // The lower bound proves that requests did overlap. A client that sent them one by one would
    // meet the upper bound without showing anything about the limit.
    EXPECT_GE(most.load(), 2);
}

}  // namespace
}  // namespace ferrodot::site::test
