/*
 * Tests of how the client finds streams and subtitles, run against a fake site that records each
 * request. The fixture lists one video before every test and keeps the listing, which the tests
 * then pass to the client with a part number, a quality and a cookie. Checks look at both ends:
 * the answer the client returns and the queries the site received. The fake site, the stepped
 * clock and the recorded pauses are shared within a test and pile up, so a test that has several
 * phases clears them or notes a count first.
 */
#include <atomic>
#include <thread>

#include <map>
#include <nlohmann/json.hpp>

#include "net/base64.h"
#include "net/url_encoding.h"
#include "site/chinese_converter.h"
#include "site/wbi_signer.h"
#include "site_test_fixture.h"

namespace ferrodot::site::test {
namespace {

using ferrodot::test::FakeResponse;
using ferrodot::test::FakeStreams;
using ferrodot::test::FakeVideo;
using ferrodot::test::QueryValue;
using ferrodot::test::SiteSeason;

// The pairs of a query, decoded, in their order.
QueryParams DecodedPairs(const std::string& query) {
    QueryParams pairs;
    std::size_t start = 0;
    while (start < query.size()) {
        // The last pair has no "&" after it. find then gives npos, which min brings down to the
        // query's length; start ends up one past the end and the loop stops.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(UrlDecode(pair.substr(0, equals), true),
                           UrlDecode(pair.substr(equals + 1), true));
        start = end + 1;
    }
    return pairs;
}

// The fields a signed stream or player request carries and that its signature covers.
void ExpectFingerprintInsideTheSignature(const std::string& query) {
    // The vector keeps the order of the query for signing it again, while the map below is only
    // for looking fields up by name. A missing field reads as an empty string there and fails its
    // check.
    QueryParams pairs = DecodedPairs(query);
    std::map<std::string, std::string> fields(pairs.begin(), pairs.end());
    EXPECT_EQ(fields["dm_img_list"], "[]");
    EXPECT_EQ(Base64Decode(fields["dm_img_str"]), "WebGL 1.0 (OpenGL ES 2.0 Chromium)");
    // The text is 34 bytes long, so normal Base64 would end in two "=" signs. The client sends it
    // without the padding, and the decoder above has to accept that form.
    EXPECT_EQ(fields["dm_img_str"].find('='), std::string::npos);
    EXPECT_FALSE(fields["dm_cover_img_str"].empty());
    EXPECT_EQ(fields["dm_cover_img_str"].find('='), std::string::npos);
    const auto inter = nlohmann::json::parse(fields["dm_img_inter"]);
    EXPECT_EQ(inter["ds"], nlohmann::json::array());
    // Fatal, because fixed positions are read below. A fatal check in a helper leaves only the
    // helper, so the calling test goes on after it.
    ASSERT_EQ(inter["wh"].size(), 3u);
    ASSERT_EQ(inter["of"].size(), 3u);
    for (const auto& number : {inter["wh"][2], inter["of"][0]}) {
        EXPECT_TRUE(number.is_number_integer());
        EXPECT_GT(number.get<int>(), 0);
        EXPECT_LT(number.get<int>(), 10000);
    }
    EXPECT_EQ(fields["dm_img_inter"].find(' '), std::string::npos);  // compact
    // The signature is made over every other field: signing them again gives the same query.
    const std::string wts = fields["wts"];
    // WbiSignedQuery adds wts and w_rid itself, so the old ones have to go first or they would
    // appear twice.
    std::erase_if(pairs, [](const auto& p) { return p.first == "wts" || p.first == "w_rid"; });
    // The old timestamp is used again because it is part of what is signed. The whole strings are
    // compared, which also checks sorting and escaping. The key has to be the one that the fake
    // site's own key addresses mix to.
    EXPECT_EQ(WbiSignedQuery(pairs, "ea1db124af3c7062474693fa704f4ff8", std::stoll(wts)), query);
}

class SiteStreamsTest : public SiteClientTest {
  protected:
    void SetUp() override {
        // The video has two parts, but only the second, cid 5002, gets streams and subtitles here.
        // Part 1 is left for tests that set their own.
        site.AddVideo(FakeVideo{170001, "BV17x411w7KC", "视频", {{5001, "P1"}, {5002, "P2"}}, ""});
        FakeStreams streams;
        // HEVC comes first and has the higher bandwidth, so picking AVC at quality 80 shows that
        // the codec decides and not the position or the bit rate.
        streams.video = {{80, 12, 900, "https://cdn/80-hevc"},
                         {80, 7, 800, "https://cdn/80-avc"},
                         {64, 7, 500, "https://cdn/64-avc", true}};
        streams.audio = {{30216, 0, 67000, "https://cdn/a64"},
                         {30280, 0, 192000, "https://cdn/a192", true},
                         {30232, 0, 132000, "https://cdn/a132"}};
        streams.durl = {"https://cdn/whole-80.mp4"};
        streams.durlQuality = 80;
        site.SetStreams(5002, streams);
        // One address has no scheme and the other is complete, so both forms pass through the
        // client.
        site.SetSubtitles(5002, {{"zh-Hant", "//aisubtitle.hdslb.com/bfs/x.json"},
                                 {"en-US", "https://i0.hdslb.com/bfs/y.json"}});
        auto listing = client.ListLink("av170001", "");
        // If this fails, GoogleTest skips the test body, so no test runs with an empty listing.
        ASSERT_TRUE(listing.Ok());
        video = listing.Value();
    }

    // The listing the tests hand to Streams. Parts are counted from 1, so part 2 means cid 5002.
    Listing video;
};

TEST_F(SiteStreamsTest, ChoosesStreamsMirrorAndSubtitlesOfAPart) {
    const auto choice = client.Streams(video, 2, 80, true, "");
    // The streamed message is evaluated only when the check fails, so Error() is not called on a
    // successful result.
    ASSERT_TRUE(choice.Ok()) << choice.Error().message;
    EXPECT_EQ(choice.Value().videoUrl, "https://cdn/80-avc");
    EXPECT_EQ(choice.Value().audioUrl, "https://cdn/a192");
    EXPECT_EQ(choice.Value().mirror, "https://cdn/whole-80.mp4");
    ASSERT_EQ(choice.Value().subtitles.size(), 2u);
    EXPECT_EQ(choice.Value().subtitles[0].lan, "zh-Hant");
    // The fake site gave this address without a scheme; the client completes it with https.
    EXPECT_EQ(choice.Value().subtitles[0].url, "https://aisubtitle.hdslb.com/bfs/x.json");

    const auto plays = site.RequestsTo("/x/player/wbi/playurl");
    // One request is for the separate video and audio tracks and the other for the mirror, which
    // is a single whole file.
    ASSERT_EQ(plays.size(), 2u);
    // The two requests may arrive in either order, so the track request is recognised by its fnval
    // and not by its position.
    const auto& dash = plays[0].query.find("fnval=4048") != std::string::npos ? plays[0] : plays[1];
    for (const char* name : {"avid", "cid", "qn", "fnver", "fourk", "try_look", "wts", "w_rid"}) {
        EXPECT_FALSE(QueryValue(dash.query, name).empty()) << name;
    }
    EXPECT_EQ(QueryValue(dash.query, "cid"), "5002");
    EXPECT_EQ(QueryValue(dash.query, "try_look"), "1");
    for (const auto& play : plays) ExpectFingerprintInsideTheSignature(play.query);
    for (const auto& info : site.RequestsTo("/x/player/wbi/v2"))
        ExpectFingerprintInsideTheSignature(info.query);
    EXPECT_EQ(site.RequestsTo("/x/web-interface/nav").size(), 1u);  // keys kept between calls

    // A log-in cookie asks without try_look; a cookie without a log-in asks with it.
    site.server().ClearRequests();
    ASSERT_TRUE(client.Streams(video, 2, 64, false, "SESSDATA=s").Ok());
    ASSERT_TRUE(client.Streams(video, 2, 64, false, "buvid3=b").Ok());
    const auto withCookie = site.RequestsTo("/x/player/wbi/playurl");
    ASSERT_EQ(withCookie.size(), 2u);  // no mirror request unless asked
    // QueryValue gives an empty string for a field the query does not have, which is how a
    // left-out try_look is checked.
    EXPECT_EQ(QueryValue(withCookie[0].query, "try_look"), "");
    EXPECT_EQ(QueryValue(withCookie[1].query, "try_look"), "1");
    EXPECT_EQ(client.Streams(video, 2, 64, false, "").Value().videoUrl, "https://cdn/64-avc");
}

TEST_F(SiteStreamsTest, OffersAMirrorOnlyForOneFileInTheChosenQuality) {
    // A mirror needs exactly one file, in the same quality as the chosen video track. In the
    // second row the file is 64 while the track is 80; in the third there are two files, and
    // neither alone is the whole video.
    const struct {
        std::vector<std::string> durl;
        int quality;
        int qn;
        bool offered;
    } rows[] = {{{"https://cdn/one.mp4"}, 80, 80, true},
                {{"https://cdn/one.mp4"}, 64, 80, false},
                {{"https://cdn/a.flv", "https://cdn/b.flv"}, 80, 80, false},
                {{}, 80, 80, false}};
    for (const auto& row : rows) {
        FakeStreams streams;
        streams.video = {{80, 7, 1, "https://cdn/v80"}, {64, 7, 1, "https://cdn/v64"}};
        streams.audio = {{30280, 0, 1, "https://cdn/a"}};
        streams.durl = row.durl;
        streams.durlQuality = row.quality;
        // Each round replaces the streams of cid 5001, which is why the call below asks for part
        // 1.
        site.SetStreams(5001, streams);
        const auto choice = client.Streams(video, 1, row.qn, true, "");
        ASSERT_TRUE(choice.Ok());
        EXPECT_EQ(choice.Value().mirror.has_value(), row.offered) << row.durl.size();
    }
}

TEST_F(SiteStreamsTest, BangumiStreamsComeFromTheSeasonPlayer) {
    // The episode 281280 has cid 7001, and its streams and subtitles are registered under that
    // cid, not under the episode id.
    SiteSeason season{28747, 1, "番剧", 2, {{281280, 9001, "BV1aa411a7aa", 7001, "1", "", ""}}};
    site.AddSeason(season);
    FakeStreams streams;
    // Only quality 32 exists, so asking for 80 falls to it. AV1 is listed first, but HEVC is
    // preferred.
    streams.video = {{32, 13, 1, "https://cdn/ep-32-av1"}, {32, 12, 1, "https://cdn/ep-32-hevc"}};
    streams.audio = {{30216, 0, 1, "https://cdn/ep-a"}};
    site.SetStreams(7001, streams);
    site.SetSubtitles(7001, {{"zh-Hans", "https://i0.hdslb.com/s.json"}});
    const auto listing = client.ListLink("https://www.bilibili.com/bangumi/play/ep281280", "");
    ASSERT_TRUE(listing.Ok());
    const auto choice = client.Streams(listing.Value(), 1, 80, true, "");
    ASSERT_TRUE(choice.Ok()) << choice.Error().message;
    EXPECT_EQ(choice.Value().videoUrl, "https://cdn/ep-32-hevc");
    EXPECT_EQ(choice.Value().audioUrl, "https://cdn/ep-a");
    // No whole file was set for this episode, so the mirror stays empty although it was asked for,
    // and the call still succeeds.
    EXPECT_FALSE(choice.Value().mirror);
    ASSERT_EQ(choice.Value().subtitles.size(), 1u);
    ASSERT_TRUE(client.Streams(listing.Value(), 1, 80, false, "SESSDATA=s").Ok());
    const auto play = site.RequestsTo("/pgc/player/web/v2/playurl");
    // One request for each of the two calls: asking for the mirror adds none here, unlike with an
    // ordinary video.
    ASSERT_EQ(play.size(), 2u);
    EXPECT_EQ(QueryValue(play[0].query, "ep_id"), "281280");
    EXPECT_EQ(QueryValue(play[0].query, "fnval"), "4048");
    EXPECT_EQ(QueryValue(play[0].query, "try_look"), "1");
    EXPECT_EQ(QueryValue(play[1].query, "try_look"), "");
    const auto info = site.RequestsTo("/x/player/wbi/v2");
    // The subtitle request has to name the season and the episode as well.
    EXPECT_EQ(QueryValue(info.back().query, "season_id"), "28747");
    EXPECT_EQ(QueryValue(info.back().query, "ep_id"), "281280");
    EXPECT_TRUE(site.RequestsTo("/x/player/wbi/playurl").empty());

    // The older answer shape keeps the streams directly in result.
    site.server().On("GET", "/pgc/player/web/v2/playurl",
                     FakeResponse{200,
                                  R"({"code":0,"result":{"dash":{"video":[{"id":16,"codecid":7,)"
                                  R"("base_url":"https://cdn/v1"}],"audio":[]}}})",
                                  "application/json"});
    const auto older = client.Streams(listing.Value(), 1, 80, false, "");
    ASSERT_TRUE(older.Ok());
    EXPECT_EQ(older.Value().videoUrl, "https://cdn/v1");
    // An empty audio list is not an error: the video is returned with an empty audio address.
    EXPECT_EQ(older.Value().audioUrl, "");
}

TEST_F(SiteStreamsTest, RiskControlIsWaitedOutWithGrowingJitteredPausesThenReported) {
    // Only the next signed request is refused, so the second try succeeds after one pause.
    site.RejectSignedRequests(1);
    ASSERT_TRUE(client.Streams(video, 2, 80, false, "").Ok());
    ASSERT_EQ(backOff.pauses.size(), 1u);
    // The first pause is 500 ms plus at most a quarter: 500 + 125 = 625.
    EXPECT_GE(backOff.pauses[0], std::chrono::milliseconds(500));
    EXPECT_LE(backOff.pauses[0], std::chrono::milliseconds(625));
    EXPECT_EQ(site.RequestsTo("/x/web-interface/nav").size(), 2u);  // fresh keys after a -352

    // A block that stays: four more tries, 0.5 s doubling to 4 s, each up to a quarter longer.
    backOff.pauses.clear();
    site.RejectSignedRequests(100);
    const auto blocked = client.Subtitles({"170001", "", "5002", "", ""}, "");
    ASSERT_FALSE(blocked.Ok());
    EXPECT_EQ(blocked.Error().code, -352);
    EXPECT_TRUE(blocked.Error().riskControl);
    // rfind with position 0 tests for a prefix, so the message may go on with more detail after
    // this text.
    EXPECT_EQ(blocked.Error().message.rfind("请求被风控拦截，请稍后再试或设置Cookie", 0), 0u);
    ASSERT_EQ(backOff.pauses.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Shifting doubles the base each round: 500, 1000, 2000, 4000. The last pause may thus
        // reach 5000 ms.
        const std::chrono::milliseconds base(500 << i);
        EXPECT_GE(backOff.pauses[i], base) << i;
        EXPECT_LE(backOff.pauses[i], base + base / 4) << i;
    }
    // Refusals are switched off so that each row below is judged by its own answer alone.
    site.RejectSignedRequests(0);

    // HTTP 412 and 429 and a stream answer that only asks for a verification count as the same.
    const struct {
        FakeResponse answer;
        int code;
    } rows[] = {
        {FakeResponse{412, "<html>412</html>", "text/html"}, -412},
        {FakeResponse{429, "<html>429</html>", "text/html"}, -412},
        {FakeResponse{200, R"({"code":0,"message":"0","data":{"v_voucher":"voucher_8a1c"}})",
                      "application/json"},
         -352},
        {FakeResponse{200, R"({"code":-799,"message":"请求过于频繁，请稍后再试","ttl":1})",
                      "application/json"},
         -799},
    };
    for (const auto& row : rows) {
        site.server().On("GET", "/x/player/wbi/playurl", row.answer);
        backOff.pauses.clear();
        const auto held = client.Streams(video, 2, 80, false, "");
        ASSERT_FALSE(held.Ok()) << row.code;
        EXPECT_EQ(held.Error().code, row.code);
        EXPECT_TRUE(held.Error().riskControl) << row.code;
        ASSERT_EQ(backOff.pauses.size(), 4u) << row.code;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::chrono::milliseconds base(500 << i);
            EXPECT_GE(backOff.pauses[i], base) << row.answer.status;
            EXPECT_LE(backOff.pauses[i], base + base / 4) << row.answer.status;
        }
    }
}

TEST_F(SiteStreamsTest, APauseForTheRiskControlEndsWithTheStop) {
    SleepingBackOff sleeping;
    std::stop_source stop;
    const auto started = std::chrono::steady_clock::now();
    // A pause that nobody interrupts returns true and lasts its full length.
    EXPECT_TRUE(sleeping.Wait(std::chrono::milliseconds(60), stop.get_token()));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));

    // The stop comes after 100 ms, while the first pause lasts at least 500 ms, so it has to
    // interrupt a pause that is already running.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    // The fixture's own client only records pauses and has no stop token, so this test needs one
    // that really sleeps and can be stopped.
    SiteClient cancellable(http, Endpoints(), std::string(kBrowserUserAgent), clock, sleeping,
                           stop.get_token());
    site.RejectSignedRequests(100);
    const auto waitStart = std::chrono::steady_clock::now();
    const auto blocked = cancellable.Streams(video, 2, 80, false, "");
    // Joined before the first fatal check: leaving the test early would destroy a thread that is
    // still joinable, and that ends the whole program.
    canceller.join();
    ASSERT_FALSE(blocked.Ok());
    EXPECT_EQ(blocked.Error().message, "请求已取消");
    // Well before the 7.5 s the four pauses would take.
    EXPECT_LT(std::chrono::steady_clock::now() - waitStart, std::chrono::seconds(3));
}

TEST_F(SiteStreamsTest, SigningKeysAreKeptForAnHourAtMost) {
    ASSERT_TRUE(client.Subtitles({"170001", "", "5002", "", ""}, "").Ok());
    // After 59 minutes the keys are still used. Two more minutes make 61, and the next call
    // fetches them again.
    clock.Advance(std::chrono::minutes(59));
    ASSERT_TRUE(client.Subtitles({"170001", "", "5002", "", ""}, "").Ok());
    EXPECT_EQ(site.RequestsTo("/x/web-interface/nav").size(), 1u);
    clock.Advance(std::chrono::minutes(2));
    ASSERT_TRUE(client.Subtitles({"170001", "", "5002", "", ""}, "").Ok());
    EXPECT_EQ(site.RequestsTo("/x/web-interface/nav").size(), 2u);
}

TEST_F(SiteStreamsTest, ListsSubtitlesOfAnEpisodeAndRefusesBadIds) {
    // A BV id and a cid are enough; the av number may stay empty, and the request then carries
    // bvid.
    const auto tracks = client.Subtitles({"", "BV17x411w7KC", "5002", "", ""}, "");
    ASSERT_TRUE(tracks.Ok()) << tracks.Error().message;
    ASSERT_EQ(tracks.Value().size(), 2u);
    EXPECT_EQ(tracks.Value()[0].url, "https://aisubtitle.hdslb.com/bfs/x.json");
    EXPECT_EQ(tracks.Value()[1].lan, "en-US");
    EXPECT_EQ(QueryValue(site.RequestsTo("/x/player/wbi/v2").back().query, "bvid"), "BV17x411w7KC");
    const std::size_t before = site.server().RequestCount();
    // The refused references have no cid, an id with a second query field hidden in it, no video
    // id at all, and letters where a number belongs.
    for (const EpisodeRef& bad :
         {EpisodeRef{"1", "", "", "", ""}, EpisodeRef{"1&x=2", "", "5", "", ""},
          EpisodeRef{"", "", "5", "", ""}, EpisodeRef{"1", "", "5", "ep1", ""}}) {
        EXPECT_EQ(client.Subtitles(bad, "").Error().code, 400);
    }
    // An unchanged count shows that bad ids are turned away before any request is sent.
    EXPECT_EQ(site.server().RequestCount(), before);
}

TEST_F(SiteStreamsTest, ConvertsSubtitleFilesToSrt) {
    // The first line has no "from" and so starts at zero. In the second, 61.2345 s rounds up to
    // 00:01:01,235 and 3723.0004 s rounds down to 01:02:03,000.
    const std::string file =
        R"({"font_size":0.4,"body":[{"to":1.5,"location":2,"content":"第一句"},)"
        R"({"from":61.2345,"to":3723.0004,"content":"這是繁體字"}]})";
    const std::string url = site.ServeSubtitleFile("a.json", file);
    const struct {
        bool toSimplified;
        const char* srt;
    } rows[] = {
        {false,
         "1\n00:00:00,000 --> 00:00:01,500\n第一句\n\n"
         "2\n00:01:01,235 --> 01:02:03,000\n這是繁體字\n\n"},
        {true,
         "1\n00:00:00,000 --> 00:00:01,500\n第一句\n\n"
         "2\n00:01:01,235 --> 01:02:03,000\n这是繁体字\n\n"},
    };
    for (const auto& row : rows) {
        const auto srt = client.SubtitleSrt(url, row.toSimplified);
        if (row.toSimplified && !ChineseConverter::Available()) {
            // A build without the conversion library says so, not just that it failed.
            ASSERT_FALSE(srt.Ok());
            EXPECT_EQ(srt.Error().message, "繁体字幕转换为简体失败：这个版本没有繁简转换的字库");
            continue;
        }
        ASSERT_TRUE(srt.Ok()) << srt.Error().message;
        EXPECT_EQ(srt.Value(), row.srt);
    }
    // A body that is not a list of lines gives the same code as a file that cannot be fetched.
    const std::string broken = site.ServeSubtitleFile("b.json", R"({"body":"none"})");
    EXPECT_EQ(client.SubtitleSrt(broken, false).Error().code, 500);
    EXPECT_EQ(client.SubtitleSrt(site.BaseUrl() + "/subtitle/missing.json", false).Error().code,
              500);
}

TEST_F(SiteStreamsTest, FetchesSubtitleFilesOnlyFromTheSiteHosts) {
    const std::size_t before = site.server().RequestCount();
    // The fake server listens on this port. The second and third addresses below point at it and
    // differ from its allowed address only in host name or scheme, so they are refused by their
    // form and not because nothing answers.
    const std::string port = std::to_string(site.server().port());
    for (const std::string& url :
         {std::string("file:///etc/passwd"), "http://localhost:" + port + "/subtitle/a.json",
          "https://127.0.0.1:" + port + "/subtitle/a.json", std::string("http://example.com/a")}) {
        const auto srt = client.SubtitleSrt(url, false);
        ASSERT_FALSE(srt.Ok()) << url;
        EXPECT_EQ(srt.Error().code, 500);
    }
    EXPECT_EQ(site.server().RequestCount(), before);
    // A redirect from an allowed address is not followed elsewhere.
    site.server().On("GET", "/subtitle/moved.json",
                     FakeResponse{302, "", "text/html", {{"Location", "http://example.com/x"}}});
    EXPECT_FALSE(client.SubtitleSrt(site.BaseUrl() + "/subtitle/moved.json", false).Ok());
}

}  // namespace
}  // namespace ferrodot::site::test
