/*
 * Drives the request handler the way clients do: a form or query text is parsed and handled
 * against the in-memory site, and the reply's status, headers and body are compared. Form requests
 * report failures inside a body of HTTP 200, while direct stream requests answer with redirects
 * and HTTP errors. Caching is observed from outside, through the site's call counters, a
 * hand-moved clock and CachedBytes. Tests that need another site or other limits build their own
 * handlers beside the fixture's.
 */
#include "parsing_service/protocol_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "memory_site.h"
#include "service_client/parse_service.h"

namespace ferrodot::parsing {
namespace {

using nlohmann::json;

// gtest builds a new fixture for each test, so cache, counters and clock start afresh and no test
// relies on another.
class ProtocolHandlerTest : public ::testing::Test {
  protected:
    ServiceReply Ask(const std::string& form) { return handler.Handle(ParseFormText(form)); }
    json AskJson(const std::string& form) {
        // Failures pass these checks as well: for form requests the outcome is in the body's code,
        // not in the HTTP status.
        const ServiceReply reply = Ask(form);
        EXPECT_EQ(reply.httpStatus, 200);
        EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
        return json::parse(reply.body);
    }

    test::MemorySite site;
    test::ManualClock clock;
    ProtocolHandler handler{site, clock};
};

TEST_F(ProtocolHandlerTest, ListingOfAVideoHasTheEnvelopeAndTypesTheClientReads) {
    const json answer = AskJson(
        "do=auto&url=https%3A%2F%2Fwww.bilibili.com%2Fvideo%2FBV1multi&qn=80&type=dash"
        "&get_video_url=0&clientkey=K&client=6.4&cookie=");
    EXPECT_EQ(answer["code"], 200);
    EXPECT_TRUE(answer["code"].is_number());
    EXPECT_EQ(answer["msg"], "");
    const json& data = answer["data"];
    EXPECT_EQ(data["title"], "多P视频");
    EXPECT_EQ(data["videos"], 2);
    EXPECT_EQ(data["total"], 2);
    EXPECT_EQ(data["bangumi"], false);
    EXPECT_EQ(data["season_id"], "");
    EXPECT_EQ(data["part"], 1);
    ASSERT_EQ(data["list"].size(), 2u);
    EXPECT_EQ(data["list"][1], json::parse(R"({"name":"第二段","cid":102,"avid":170001,
                                               "bvid":"BV1multi","episode_id":""})"));
    // An id a double cannot hold exactly goes as text.
    EXPECT_EQ(data["list"][0]["avid"], "9007199254740993");
    // get_video_url=0 asks for the listing alone, so no stream addresses are answered and the site
    // is not asked for any.
    EXPECT_FALSE(data.contains("dash"));
    EXPECT_EQ(site.streamCalls, 0);
}

TEST_F(ProtocolHandlerTest, SeasonWithAPartGivesStreamsSubtitlesAndAMirrorOnlyWhenOffered) {
    const std::string form = "do=auto&url=ss7&p=2&qn=64&type=dash&clientkey=K&client=6.4&cookie=a";
    json answer = AskJson(form + "&mirror=1");
    const json& data = answer["data"];
    EXPECT_EQ(data["bangumi"], true);
    EXPECT_EQ(data["season_id"], 7);
    EXPECT_EQ(data["total"], 12);
    EXPECT_EQ(data["part"], 2);
    EXPECT_EQ(data["list"][0]["episode_id"], 401);
    // Shows the path of the request: p=2 picks the second entry, whose cid is 202, and qn=64 goes
    // into the address.
    EXPECT_EQ(data["dash"]["video"]["url"], "http://media.test/v/202-64.m4s");
    EXPECT_EQ(data["dash"]["audio"]["url"], "http://media.test/a/202.m4s");
    EXPECT_EQ(data["subtitles"],
              json::parse(R"([{"lan":"zh-Hans","subtitle_url":"https://sub.test/202.json"}])"));
    EXPECT_FALSE(data.contains("mirror"));

    site.offerMirror = true;
    clock.Advance(std::chrono::seconds(60));  // past the kept answer
    // Both asks fall in the same minute, so an answer kept for mirror=0 must not be handed
    // unchanged to mirror=1.
    EXPECT_FALSE(AskJson(form + "&mirror=0")["data"].contains("mirror"));
    EXPECT_EQ(AskJson(form + "&mirror=1")["data"]["mirror"], "http://media.test/m/202.mp4");
}

TEST_F(ProtocolHandlerTest, SeasonWithOneEpisodeCarriesItsSubtitles) {
    struct OneEpisodeSite : test::MemorySite {
        site::SiteResult<site::Listing> ListLink(std::string_view, const std::string&) override {
            site::Listing listing = Season();
            listing.entries.resize(1);
            return listing;
        }
    } one;
    ProtocolHandler single{one, clock};
    const json answer =
        json::parse(single.Handle(ParseFormText("do=auto&url=ss9&qn=80&type=dash&cookie=")).body);
    // An address without .json comes from Subtitles(), not from Streams(): with a single episode
    // the handler asks for its subtitles although the request names no part.
    EXPECT_EQ(answer["data"]["subtitles"][0]["subtitle_url"], "https://sub.test/201");
    EXPECT_EQ(one.LastEpisode().episodeId, "401");
    EXPECT_EQ(one.LastEpisode().seasonId, "7");
}

TEST_F(ProtocolHandlerTest, FailuresBecomeCodeAndMessage) {
    struct Case {
        const char* form;
        int code;
        const char* msg;
    };
    const Case cases[] = {
        {"do=auto&url=BV1gone&qn=80&cookie=", -404, "视频不存在或已被删除"},
        {"do=auto&url=https%3A%2F%2Fexample.org%2F&qn=80&cookie=", 400, "无法识别的链接"},
        {"do=auto&url=&cookie=", 400, "无法识别的链接"},
        {"do=auto&url=throw&cookie=", 500, "服务内部错误"},
        {"do=auto&url=ss7&p=3&qn=80&cookie=", 400, "分P序号超出范围"},
        {"do=auto&url=ss7&p=x&qn=80&cookie=", 400, "分P序号超出范围"},
        {"do=get_subtitles&avid=1&bvid=&cid=0&epid=&ssid=", -400, "请求错误"},
        {"do=nothing", 400, "不支持的请求类型"},
        {"", 400, "不支持的请求类型"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const json answer = AskJson(c.form);
        // The whole object is compared, so an extra field such as data or retry_after would fail.
        // For url=throw this also shows that the exception's own text, boom, is not passed on.
        EXPECT_EQ(answer, json({{"code", c.code}, {"msg", c.msg}}));
    }
}

TEST_F(ProtocolHandlerTest, ARiskControlBlockAsksTheClientToWait) {
    // Form answers carry retry_after beside code and msg; a downloader gets 429 and Retry-After.
    EXPECT_EQ(AskJson("do=auto&url=BV1blocked&qn=80&cookie="),
              json({{"code", -352},
                    {"msg", "请求被风控拦截，请稍后再试或设置Cookie"},
                    {"retry_after", 60}}));
    // The listing still loads; the block now comes from Streams(), so the waiting time must also
    // get through from the second step of a request.
    site.blockStreams = true;
    const json streams = AskJson("do=auto&url=ss7&p=1&qn=80&type=dash&cookie=&mirror=0");
    EXPECT_EQ(streams["code"], 412);
    EXPECT_EQ(streams["retry_after"], 60);
    const ServiceReply direct = handler.Handle(
        ParseQueryText("do=auto_url_direct&url=ss7&p=1&qn=80&type=dash&dash=video&cookie="));
    // A direct request gets HTTP status 429 where the site said 412, and the wait comes both as
    // header text and as a number in the body.
    EXPECT_EQ(direct.httpStatus, 429);
    ASSERT_EQ(direct.headers.size(), 1u);
    EXPECT_EQ(direct.headers[0], (std::pair<std::string, std::string>{"Retry-After", "60"}));
    EXPECT_EQ(json::parse(direct.body)["retry_after"], 60);
}

TEST_F(ProtocolHandlerTest, ASingleFileIsAnsweredAsAMirrorWhateverWasAsked) {
    site.singleFile = true;
    for (const char* mirror : {"0", "1"}) {
        SCOPED_TRACE(mirror);
        // Moves past the kept minute, so that the second round asks the site again instead of
        // reusing the first answer.
        clock.Advance(std::chrono::seconds(60));
        const json data = AskJson(
            std::string("do=auto&url=ss7&p=1&qn=80&type=dash&cookie=&mirror=") + mirror)["data"];
        EXPECT_EQ(data["mirror"], "http://media.test/f/201.mp4");
        EXPECT_EQ(data["dash"]["video"]["url"], "http://media.test/f/201.mp4");
    }
    // An address for the downloader names the file for either stream.
    const ServiceReply audio = handler.Handle(
        ParseQueryText("do=auto_url_direct&url=ss7&p=1&qn=80&type=dash&dash=audio&cookie="));
    EXPECT_EQ(audio.httpStatus, 302);
    EXPECT_EQ(audio.headers.at(0).second, "http://media.test/f/201.mp4");
}

TEST_F(ProtocolHandlerTest, ASeasonWhoseTotalIsNotKnownSaysZero) {
    struct OngoingSite : test::MemorySite {
        site::SiteResult<site::Listing> ListLink(std::string_view, const std::string&) override {
            site::Listing listing = Season();
            // Zero stands for unknown. It goes out unchanged and is not replaced by the number of
            // rows, which videos gives as 2.
            listing.total = 0;
            return listing;
        }
    } ongoing;
    ProtocolHandler answers{ongoing, clock};
    const json data =
        json::parse(answers.Handle(ParseFormText("do=auto&url=ss7&cookie=")).body)["data"];
    EXPECT_EQ(data["total"], 0);
    EXPECT_EQ(data["videos"], 2);
}

TEST_F(ProtocolHandlerTest, SubtitleListAndSrt) {
    const json list = json::parse(
        handler.Handle(ParseQueryText("do=get_subtitles&avid=1&bvid=BV2&cid=3&epid=4&ssid=5"))
            .body);
    EXPECT_EQ(list["code"], 200);
    EXPECT_EQ(list["data"],
              json::parse(R"([{"lan":"zh-Hant","subtitle_url":"https://sub.test/3"}])"));
    const site::EpisodeRef ref = site.LastEpisode();
    // Joining the five ids checks them at once: 1, BV2, 3, 4 and 5 in this order give 1BV2345, so
    // swapped fields would show.
    EXPECT_EQ(ref.avid + ref.bvid + ref.cid + ref.episodeId + ref.seasonId, "1BV2345");

    ServiceReply srt =
        handler.Handle(ParseQueryText("do=subtitles2srt&url=https%3A%2F%2Fsub.test%2F3&zht2zhs=1"));
    EXPECT_EQ(srt.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(srt.body, "1\n00:00:00,000 --> 00:00:01,000\n简\n\n");
    srt = handler.Handle(ParseQueryText("do=subtitles2srt&url=https%3A%2F%2Fsub.test%2F3"));
    EXPECT_NE(srt.body.find("繁"), std::string::npos);

    // Any failure reads as code 500, the one code the client takes as failure.
    srt = handler.Handle(ParseQueryText("do=subtitles2srt&url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    EXPECT_EQ(json::parse(srt.body)["code"], 500);
}

TEST_F(ProtocolHandlerTest, UpdateOffersNothingNewer) {
    const json own = AskJson("do=update&client=6.4");
    EXPECT_EQ(own["code"], 200);
    EXPECT_EQ(own["msg"], "");
    // The version sent comes back as the newest, so the client finds nothing newer than itself;
    // 7.25 below is echoed in the same way.
    EXPECT_DOUBLE_EQ(own["data"]["new_ver"].get<double>(), 6.4);
    for (const char* field :
         {"url", "force", "ffmpeg_md5", "ffmpeg_bin", "ffplay_md5", "ffplay_bin"})
        EXPECT_EQ(own["data"][field], "") << field;
    EXPECT_DOUBLE_EQ(AskJson("do=update&client=7.25")["data"]["new_ver"].get<double>(), 7.25);
    // The program's own update request names no version: the service's own is given.
    EXPECT_DOUBLE_EQ(AskJson("do=update")["data"]["new_ver"].get<double>(), 6.4);
}

TEST_F(ProtocolHandlerTest, DirectStreamRedirectsToTheChosenStream) {
    const std::string season =
        "do=auto_url_direct&url=https://www.bilibili.com/bangumi/play/ss7&qn=80&type=dash";
    ServiceReply reply = handler.Handle(ParseQueryText(season + "&p=1&dash=video&cookie=k"));
    EXPECT_EQ(reply.httpStatus, 302);
    ASSERT_EQ(reply.headers.size(), 1u);
    EXPECT_EQ(reply.headers[0],
              (std::pair<std::string, std::string>{"Location", "http://media.test/v/201-80.m4s"}));
    reply = handler.Handle(ParseQueryText(season + "&p=2&dash=audio&cookie=k"));
    EXPECT_EQ(reply.headers.at(0).second, "http://media.test/a/202.m4s");

    // A downloader would save a JSON body as the stream: failures are HTTP failures.
    const std::string bad[] = {season + "&p=1&dash=both&cookie=", season + "&p=9&dash=video",
                               season + "&p=0&dash=audio",
                               "do=auto_url_direct&url=gone&p=1&dash=video"};
    for (const std::string& query : bad) {
        SCOPED_TRACE(query);
        reply = handler.Handle(ParseQueryText(query));
        EXPECT_GE(reply.httpStatus, 400);
        EXPECT_TRUE(json::parse(reply.body).contains("code"));
    }
    // The site's reason is in the body, where a client reads it after the downloader failed.
    reply = handler.Handle(ParseQueryText("do=auto_url_direct&url=gone&p=1&dash=video"));
    // The site's code -404 does not become HTTP 404: a failure behind the service is reported as
    // 502.
    EXPECT_EQ(reply.httpStatus, 502);
    EXPECT_EQ(json::parse(reply.body)["msg"], "视频不存在或已被删除");
}

TEST_F(ProtocolHandlerTest, ListingsAndStreamsAreKeptForAMinutePerLinkAndCookie) {
    const std::string season = "do=auto_url_direct&url=ss7&qn=80&type=dash";
    for (int p : {1, 2}) {
        for (const char* dash : {"video", "audio"}) {
            handler.Handle(
                ParseQueryText(season + "&p=" + std::to_string(p) + "&dash=" + dash + "&cookie=k"));
        }
    }
    // Four asks need one listing and two stream loads: the parts differ, but video and audio of
    // one part share a load.
    EXPECT_EQ(site.listCalls, 1);
    EXPECT_EQ(site.streamCalls, 2);

    Ask("do=auto&url=ss7&qn=80&type=dash&cookie=other");  // another cookie: asked again
    EXPECT_EQ(site.listCalls, 2);
    // The listing for cookie k was loaded at second 0. At 59 it is still kept; at 60 it is loaded
    // again, although it was used a second before, so use does not extend its life.
    clock.Advance(std::chrono::seconds(59));
    Ask("do=auto&url=ss7&qn=80&type=dash&cookie=k");
    EXPECT_EQ(site.listCalls, 2);
    clock.Advance(std::chrono::seconds(1));
    Ask("do=auto&url=ss7&qn=80&type=dash&cookie=k");
    EXPECT_EQ(site.listCalls, 3);

    Ask("do=auto&url=BV1gone&cookie=k");  // failures are not kept
    Ask("do=auto&url=BV1gone&cookie=k");
    EXPECT_EQ(site.listCalls, 5);
    const std::vector<std::string> cookies = site.Cookies();
    EXPECT_EQ(cookies.front(), "k");
}

TEST_F(ProtocolHandlerTest, ParallelAsksForOneListingShareOneLoad) {
    struct SlowSite : test::MemorySite {
        site::SiteResult<site::Listing> ListLink(std::string_view link,
                                                 const std::string& cookie) override {
            // Keeps the first load running while the other asks arrive. Without it they might find
            // a finished listing in the cache, and the test would say nothing about sharing.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return MemorySite::ListLink(link, cookie);
        }
    } slow;
    ProtocolHandler shared{slow, clock};
    std::vector<std::future<ServiceReply>> replies;
    for (int i = 0; i < 6; ++i) {
        // launch::async runs each ask on a thread of its own. The lambda refers to shared, which
        // outlives those threads: replies is declared later, so it is destroyed first, and the
        // futures' destructors wait.
        replies.push_back(std::async(std::launch::async, [&] {
            return shared.Handle(ParseFormText("do=auto&url=ss7&get_video_url=0&cookie=k"));
        }));
    }
    for (auto& reply : replies) EXPECT_EQ(json::parse(reply.get().body)["data"]["videos"], 2);
    EXPECT_EQ(slow.listCalls, 1);
}

TEST_F(ProtocolHandlerTest, TheCacheIsBoundedByTheBytesItHolds) {
    handler.Handle(ParseFormText("do=auto&url=ss7&cookie=a"));
    const std::size_t one = handler.CachedBytes();
    ASSERT_GT(one, 0u);
    ProtocolOptions options;
    // Room for two listings but not three: the cookies are equally long, so each entry is taken to
    // be as large as the one measured.
    options.listingCacheBytes = 2 * one + one / 2;
    ProtocolHandler small{site, clock, options};
    // The fixture's handler has already asked this site once, so the count starts over.
    site.listCalls = 0;
    for (const char* cookie : {"a", "b", "c", "a"})
        small.Handle(ParseFormText(std::string("do=auto&url=ss7&cookie=") + cookie));
    // "a" was the oldest when "c" came, so it is asked for again.
    EXPECT_EQ(site.listCalls, 4);
    EXPECT_LE(small.CachedBytes(), options.listingCacheBytes);
}

TEST_F(ProtocolHandlerTest, ALongSeasonPerCookieStaysWithinTheCachesBytes) {
    ProtocolOptions options;
    options.listingCacheBytes = 8u << 20;
    ProtocolHandler bounded{site, clock, options};
    for (int cookie = 0; cookie < 6; ++cookie) {
        const json answer = json::parse(
            bounded.Handle(ParseFormText("do=auto&url=ss_long&cookie=" + std::to_string(cookie)))
                .body);
        ASSERT_EQ(answer["data"]["videos"], test::MemorySite::kLongSeasonEpisodes);
        // Checked after each ask: every cookie gets an entry of its own, so six long seasons
        // compete for 8 MiB.
        EXPECT_LE(bounded.CachedBytes(), options.listingCacheBytes);
    }
    // Without this, a cache that kept nothing would pass the checks above.
    EXPECT_GT(bounded.CachedBytes(), 0u);

    // One answer larger than the whole cache is handed out, not kept.
    options.listingCacheBytes = 64 * 1024;
    ProtocolHandler tiny{site, clock, options};
    site.listCalls = 0;
    for (int ask = 0; ask < 2; ++ask) {
        const json answer =
            json::parse(tiny.Handle(ParseFormText("do=auto&url=ss_long&cookie=")).body);
        EXPECT_EQ(answer["code"], 200);
    }
    EXPECT_EQ(site.listCalls, 2);
    EXPECT_EQ(tiny.CachedBytes(), 0u);
}

TEST_F(ProtocolHandlerTest, AnAnswerOverTheBoundIsAnErrorTheClientShows) {
    ProtocolOptions options;
    options.maxAnswerBytes = 64 * 1024;
    ProtocolHandler bounded{site, clock, options};
    // The long season's listing is megabytes; a short one still goes out whole.
    const ServiceReply large = bounded.Handle(ParseFormText("do=auto&url=ss_long&cookie="));
    EXPECT_EQ(large.httpStatus, 200);
    EXPECT_LE(large.body.size(), options.maxAnswerBytes);
    // Read with the client's own JudgeAnswer, so the test covers what the client makes of the
    // replacement answer as well as its size.
    const ServiceAnswer read = JudgeAnswer(large.body);
    EXPECT_EQ(read.status, AnswerStatus::BadCode);
    EXPECT_EQ(read.json.GetNumber("code"), 500);
    EXPECT_EQ(read.Message(), "解析结果过大，无法返回");
    EXPECT_EQ(json::parse(bounded.Handle(ParseFormText("do=auto&url=ss7&cookie=")).body)["code"],
              200);
}

TEST_F(ProtocolHandlerTest, MemoryGoesBackAfterALargeAnswerOrALargeDropNotAfterSmallOnes) {
    int givenBack = 0;
    ProtocolOptions options;
    // Counts how often the handler asks for freed memory to be returned. givenBack is captured by
    // reference, so it is declared before the handlers that use the hook.
    options.returnFreedMemory = [&] { ++givenBack; };
    ProtocolHandler probe{site, clock, options};
    for (int ask = 0; ask < 3; ++ask) probe.Handle(ParseFormText("do=auto&url=ss7&cookie=a"));
    EXPECT_EQ(givenBack, 0);
    const std::size_t small = probe.CachedBytes();
    probe.Handle(ParseFormText("do=auto&url=ss_long&get_video_url=0&cookie=a"));
    EXPECT_EQ(givenBack, 1);

    // A cache that holds the long season alone drops it for a small one.
    options.listingCacheBytes = probe.CachedBytes() - small;
    // probe holds the short and the long listing; less the short one's bytes, the bound is exactly
    // the long one's size. It fits with no byte to spare, as the check of CachedBytes below
    // confirms.
    ProtocolHandler bounded{site, clock, options};
    bounded.Handle(ParseFormText("do=auto&url=ss_long&get_video_url=0&cookie=a"));
    ASSERT_EQ(givenBack, 2);
    ASSERT_EQ(bounded.CachedBytes(), options.listingCacheBytes);
    bounded.Handle(ParseFormText("do=auto&url=ss7&get_video_url=0&cookie=a"));
    // This answer is small, but storing it pushed out the long listing, and that drop gives memory
    // back: the third call.
    EXPECT_EQ(givenBack, 3);
    EXPECT_EQ(bounded.CachedBytes(), small);
}

// Percent-encoded for use as a form value. It ends in 55, the one folder id that MemorySite knows.
constexpr const char* kFolderLink = "https%3A%2F%2Fspace.bilibili.com%2F1%2Ffavlist%3Ffid%3D55";

TEST_F(ProtocolHandlerTest, APageOfAListIsAListingOfItsVideosWithWhereTheListGoesOn) {
    const std::string head = std::string("do=auto&url=") + kFolderLink +
                             "&qn=80&type=dash&get_video_url=0&clientkey=K&client=6.4";
    const json first = AskJson(head + "&cookie=")["data"];
    EXPECT_EQ(first["title"], "收藏夹甲");
    // A video whose parts were read is a row per part.
    EXPECT_EQ(first["videos"], 3);
    // videos counts rows, two parts and one single video; total comes from the site and counts
    // videos over both pages. Both happen to be 3 here.
    EXPECT_EQ(first["total"], 3);
    EXPECT_EQ(first["bangumi"], false);
    EXPECT_EQ(first["season_id"], "");
    ASSERT_EQ(first["list"].size(), 3u);
    // The row of a second part: its name joins video title and part name, avid 101 is the video's
    // and cid 102 the part's.
    EXPECT_EQ(first["list"][1], json::parse(R"({"name":"多P视频 第二段","cid":102,"avid":101,
        "bvid":"BV1multi","episode_id":"","url":"https://www.bilibili.com/video/BV1multi",
        "videos":2,"part":2})"));
    // The parts of this video were not read, so its cid is empty text and its part is 0.
    EXPECT_EQ(first["list"][2], json::parse(R"({"name":"单P视频","cid":"","avid":102,
        "bvid":"BV1one","episode_id":"","url":"https://www.bilibili.com/video/BV1one",
        "videos":1,"part":0})"));
    EXPECT_EQ(first["list_type"], "favorites");
    EXPECT_EQ(first["list_key"], "fav:55");
    EXPECT_EQ(first["list_url"], "https://space.bilibili.com/1/favlist?fid=55");
    EXPECT_EQ(first["list_page"], 1);
    // Page 1 said that more follows, so the next page is 2; page 2 below says nothing follows,
    // which gives 0.
    EXPECT_EQ(first["next_page"], 2);
    EXPECT_EQ(first["list_total"], 3);
    EXPECT_EQ(first["skipped"], 1);

    const json second = AskJson(head + "&list_page=2&cookie=")["data"];
    EXPECT_EQ(second["list_page"], 2);
    EXPECT_EQ(second["next_page"], 0);
    ASSERT_EQ(second["list"].size(), 1u);
    EXPECT_EQ(second["list"][0]["name"], "最后");

    // Pages are kept like listings: per page and cookie.
    AskJson(head + "&cookie=");
    EXPECT_EQ(site.listPageCalls, 2);
    AskJson(head + "&cookie=SESSDATA=x");
    EXPECT_EQ(site.listPageCalls, 3);

    // Pages count from 1; zero, text and negative numbers are refused rather than read as page 1.
    for (const char* page : {"0", "x", "-1"}) {
        const json bad = AskJson(head + "&list_page=" + page + "&cookie=");
        EXPECT_EQ(bad["code"], 400) << page;
    }
}

TEST_F(ProtocolHandlerTest, StreamsOfAnEntryOfAListAreThoseOfThatRowsPart) {
    // p is a row of the page, not a part of some video: row 1 is part 1 of the two-part video, cid
    // 101. The answer then has the video's title, not the folder's.
    const json answer = AskJson(std::string("do=auto&url=") + kFolderLink +
                                "&p=1&qn=64&type=dash&clientkey=K&client=6.4&cookie=&mirror=0");
    EXPECT_EQ(answer["code"], 200);
    EXPECT_EQ(answer["data"]["title"], "多P视频");
    EXPECT_EQ(answer["data"]["dash"]["video"]["url"], "http://media.test/v/101-64.m4s");

    const ServiceReply direct = handler.Handle(ParseQueryText(
        std::string("do=auto_url_direct&url=https://space.bilibili.com/1/favlist?fid=55&p=1") +
        "&qn=80&type=dash&dash=audio&clientkey=K&client=6.4&cookie="));
    ASSERT_EQ(direct.httpStatus, 302);
    EXPECT_EQ(direct.headers.at(0).second, "http://media.test/a/101.m4s");
    // The second row is the second part.
    EXPECT_EQ(
        AskJson(std::string("do=auto&url=") + kFolderLink +
                "&p=2&qn=64&type=dash&clientkey=K&client=6.4&cookie=&mirror=0")["data"]["dash"]
                                                                               ["video"]["url"],
        "http://media.test/v/102-64.m4s");
    // The first page has three rows. The fourth lies on page 2, which this request does not name,
    // so p=4 is out of range.
    EXPECT_EQ(AskJson(std::string("do=auto&url=") + kFolderLink +
                      "&p=4&qn=64&type=dash&clientkey=K&client=6.4&cookie=&mirror=0")["code"],
              400);
}

TEST_F(ProtocolHandlerTest, AListTheSiteRefusesGivesItsMessage) {
    const json answer = AskJson(
        "do=auto&url=https%3A%2F%2Fspace.bilibili.com%2F1%2Ffavlist%3Ffid%3D56&qn=80&type=dash"
        "&get_video_url=0&clientkey=K&client=6.4&cookie=");
    // Folder 56 is unknown to the site, whose code and message reach the client unchanged.
    EXPECT_EQ(answer["code"], -404);
    EXPECT_EQ(answer["msg"], "收藏夹不存在或已被删除");
}

}  // namespace
}  // namespace ferrodot::parsing
