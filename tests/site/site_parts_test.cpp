/*
 * Unit tests for the parts of the site code that work on values alone, without a client or a fake
 * server. Most tests walk a table of inputs with the expected output beside each one, and print
 * the input on a mismatch so that the failing row can be found. They cover video numbers and links
 * on the way in, query signing and the web ticket for requests, and the choice of tracks, subtitle
 * times, subtitle addresses and episode names on the way out. Refusals are tested as closely as
 * successes, mostly as an empty optional or an empty string.
 */
#include <gtest/gtest.h>

#include "site/bv_id.h"
#include "site/listing_reader.h"
#include "site/site_json.h"
#include "site/site_link.h"
#include "site/stream_choice.h"
#include "site/subtitle_srt.h"
#include "site/subtitle_url_policy.h"
#include "site/wbi_signer.h"
#include "site/web_ticket.h"

namespace ferrodot::site {
namespace {

TEST(BvId, ConvertsBothWaysWithPublishedVectors) {
    const struct {
        const char* bvid;
        std::int64_t avid;
    } rows[] = {{"BV117411r7R1", 85440373}, {"BV1y7411Q7Eq", 99999999}, {"BV17x411w7KC", 170001}};
    // Each pair is checked in both directions, so a change that breaks only the encoder or only
    // the decoder still shows up.
    for (const auto& row : rows) {
        EXPECT_EQ(BvToAv(row.bvid), row.avid) << row.bvid;
        EXPECT_EQ(AvToBv(row.avid), row.bvid) << row.avid;
    }
    EXPECT_EQ(BvToAv("BV117411r7R"), std::nullopt);   // too short
    EXPECT_EQ(BvToAv("BV117411r7R0"), std::nullopt);  // 0 is not in the alphabet
    // The encoder reports failure with an empty string, while the decoder above uses nullopt. Zero
    // and 2^51 are both refused.
    EXPECT_EQ(AvToBv(0), "");
    EXPECT_EQ(AvToBv(std::int64_t{1} << 51), "");
}

TEST(SiteLinkParse, ReadsEveryLinkForm) {
    using Kind = SiteLink::Kind;
    // Columns a link says nothing about hold the defaults: avid 0, an empty bvid, part 1 and id 0.
    // A BV link also fills in avid, but an av link leaves bvid empty, so callers cannot count on
    // having both.
    const struct {
        const char* link;
        Kind kind;
        std::int64_t avid;
        const char* bvid;
        int part;
        std::int64_t id;
    } rows[] = {
        {"https://www.bilibili.com/video/BV117411r7R1", Kind::Video, 85440373, "BV117411r7R1", 1,
         0},
        {"https://www.bilibili.com/video/BV117411r7R1/?p=3&t=9", Kind::Video, 85440373,
         "BV117411r7R1", 3, 0},
        {"http://m.bilibili.com/video/av170001?p=2", Kind::Video, 170001, "", 2, 0},
        {"www.bilibili.com/video/av99999999", Kind::Video, 99999999, "", 1, 0},
        {"  BV1y7411Q7Eq ", Kind::Video, 99999999, "BV1y7411Q7Eq", 1, 0},
        {"av170001", Kind::Video, 170001, "", 1, 0},
        {"\thttps://www.bilibili.com/video/av170001\r\n", Kind::Video, 170001, "", 1, 0},
        {"https://www.bilibili.com/bangumi/play/ss28747?from=x", Kind::Season, 0, "", 1, 28747},
        {"https://www.bilibili.com/bangumi/play/ep281280", Kind::Episode, 0, "", 1, 281280},
        {"https://www.bilibili.com/bangumi/media/md28222837/", Kind::Media, 0, "", 1, 28222837},
    };
    for (const auto& row : rows) {
        const auto link = ParseSiteLink(row.link, "www.bilibili.com");
        // A fatal check, because the lines after it dereference the optional.
        ASSERT_TRUE(link) << row.link;
        EXPECT_EQ(link->kind, row.kind) << row.link;
        EXPECT_EQ(link->avid, row.avid) << row.link;
        EXPECT_EQ(link->bvid, row.bvid) << row.link;
        EXPECT_EQ(link->part, row.part) << row.link;
        EXPECT_EQ(link->id, row.id) << row.link;
    }
    // The short form is recognised even with an empty site host. Only its path is kept, since the
    // link itself does not say which video it leads to.
    const auto shortLink = ParseSiteLink("https://b23.tv/AbC1234", "");
    ASSERT_TRUE(shortLink);
    EXPECT_EQ(shortLink->kind, Kind::Short);
    EXPECT_EQ(shortLink->shortPath, "/AbC1234");
}

TEST(SiteLinkParse, RefusesWhatIsNotTheSite) {
    // The host has to match as a whole: the site's name as a prefix of another domain, or after
    // user info, is refused. So are other schemes, other sections of the site, a short path with
    // dots, a BV id with one character too many, "av" without digits and av0.
    for (const char* link :
         {"", "https://example.com/video/BV117411r7R1",
          "https://bilibili.com.example.com/video/av1", "https://user@www.bilibili.com/video/av1",
          "file:///video/av1", "https://www.bilibili.com/read/cv123", "https://b23.tv/../x",
          "BV117411r7R1x", "av", "https://www.bilibili.com/video/av0"}) {
        EXPECT_FALSE(ParseSiteLink(link, "www.bilibili.com")) << link;
    }
}

TEST(WbiSigner, MatchesThePublishedVector) {
    const std::string key = WbiMixinKey(
        WbiKeyFromUrl("https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png"),
        WbiKeyFromUrl("https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"));
    EXPECT_EQ(key, "ea1db124af3c7062474693fa704f4ff8");
    // The parameters go in as foo, bar, zab and come out sorted by name, with wts sorted in among
    // them and w_rid appended last. The time is an argument, which keeps the result repeatable.
    EXPECT_EQ(WbiSignedQuery({{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}}, key, 1702204169),
              "bar=514&foo=114&wts=1702204169&zab=1919810&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4");
    // Values lose ! ' ( ) * and are encoded with upper-case escapes, a space as %20.
    EXPECT_EQ(WbiSignedQuery({{"q", "a b!'()*/"}}, key, 1).substr(0, 19), "q=a%20b%2F&wts=1&w_");
}

TEST(WebTicket, ReadsTheTicketAnswerAndRefusesWhatCannotBeOne) {
    struct Case {
        const char* answer;
        std::int64_t expires;  // 0: refused
    };
    // The expiry is created_at plus ttl: 1700000000 + 259200 = 1700259200. The refused rows have
    // an error code, a space inside the ticket, a ttl of zero, a ttl that is far too long, and a
    // sum that would overflow 64 bits.
    const Case cases[] = {
        {R"({"code":0,"data":{"ticket":"abc.def","created_at":1700000000,"ttl":259200}})",
         1700259200},
        {R"({"code":-400,"data":{"ticket":"abc","created_at":1,"ttl":1}})", 0},
        {R"({"code":0,"data":{"ticket":"a b","created_at":1,"ttl":1}})", 0},
        {R"({"code":0,"data":{"ticket":"abc","created_at":1,"ttl":0}})", 0},
        {R"({"code":0,"data":{"ticket":"abc","created_at":1,"ttl":9999999999}})", 0},
        // The end of a ticket created at the end of time is no time at all.
        {R"({"code":0,"data":{"ticket":"abc","created_at":9223372036854775807,"ttl":1}})", 0},
    };
    for (const Case& c : cases) {
        // Every row is well-formed JSON, so the parse result can be dereferenced at once; what is
        // refused here is the content.
        const auto ticket = ReadWebTicket(*ParseSiteJson(c.answer));
        EXPECT_EQ(ticket ? ticket->expires : 0, c.expires) << c.answer;
    }
}

TEST(StreamChoice, PicksQualityThenCodec) {
    // The order is mixed on purpose: quality 116 stands last and the AVC track of quality 80 comes
    // after its AV1 and HEVC versions. A choice that took the first match would fail.
    const std::vector<DashTrack> tracks = {{80, 13, 0, "80-av1"}, {80, 12, 0, "80-hevc"},
                                           {80, 7, 0, "80-avc"},  {64, 12, 0, "64-hevc"},
                                           {32, 7, 0, "32-avc"},  {116, 7, 0, "116-avc"}};
    const struct {
        int qn;
        const char* url;
    } rows[] = {
        {80, "80-avc"},    // present: AVC before HEVC and AV1
        {74, "64-hevc"},   // absent: the highest below
        {112, "80-avc"},   // absent: the highest below, not the one above
        {16, "32-avc"},    // below the lowest: the lowest
        {127, "116-avc"},  // above the highest
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChooseVideoTrack(tracks, row.qn)->url, row.url) << row.qn;
    // Without an AVC track, HEVC is taken before AV1.
    EXPECT_EQ(ChooseVideoTrack({{80, 12, 0, "h"}, {80, 13, 0, "a"}}, 80)->url, "h");
    EXPECT_FALSE(ChooseVideoTrack({}, 80));
    // The 192000 track stands in the middle of the list, so neither the first nor the last
    // position decides.
    EXPECT_EQ(ChooseAudioTrack(
                  {{30216, 0, 67000, "lo"}, {30280, 0, 192000, "hi"}, {30232, 0, 132000, "mid"}})
                  ->url,
              "hi");
}

TEST(SubtitleSrt, FormatsTimes) {
    // Times are rounded to the nearest millisecond before they are split: 59.9996 s becomes 60000
    // ms and carries into the minutes, and 0.0005 s rounds up to 1 ms. Negative times become zero,
    // and hours may grow past two digits.
    const struct {
        double seconds;
        const char* text;
    } rows[] = {{0, "00:00:00,000"},        {1.2345, "00:00:01,235"}, {59.9996, "00:01:00,000"},
                {3723.004, "01:02:03,004"}, {-5, "00:00:00,000"},     {0.0005, "00:00:00,001"},
                {360000, "100:00:00,000"}};
    for (const auto& row : rows) EXPECT_EQ(SrtTime(row.seconds), row.text) << row.seconds;
}

TEST(SubtitleUrlPolicy, AllowsOnlyTheSiteHostsAndTheApiHost) {
    const std::string api = "http://127.0.0.1:8123";
    // An address without a scheme, starting with "//", is accepted for a site host. Plain http
    // passes only for the API address given by the caller.
    for (const char* url :
         {"https://aisubtitle.hdslb.com/bfs/ai_subtitle/x.json",
          "//i0.hdslb.com/bfs/subtitle/x.json", "https://api.bilibili.com/x/sub.json",
          "http://127.0.0.1:8123/subtitle/a.json"}) {
        EXPECT_TRUE(IsAllowedSubtitleUrl(url, api)) << url;
    }
    // The API address has to agree in scheme, host and port, so 8124, https and "localhost" each
    // fail although they may reach the same machine. For site hosts the suffix counts only in the
    // host itself, not in the path or in the user info before an "@", and another port is refused.
    for (const char* url :
         {"http://aisubtitle.hdslb.com/x.json", "https://hdslb.com.example.org/x.json",
          "https://example.com/x.hdslb.com", "https://a.hdslb.com@example.com/x.json",
          "https://a.hdslb.com:8443/x.json", "file:///etc/passwd", "http://127.0.0.1:8124/a.json",
          "https://127.0.0.1:8123/a.json", "http://localhost:8123/a.json", "ftp://a.hdslb.com/x",
          "https://a.hdslb.com\\@example.com/", ""}) {
        EXPECT_FALSE(IsAllowedSubtitleUrl(url, api)) << url;
    }
}

TEST(ListingReader, NamesEpisodesAsUsersReadThem) {
    // A number, also one like 5.5, is wrapped as "第…话"; other titles such as SP stay as they are.
    // An empty long title leaves no trailing space, and an empty title leaves the long one alone.
    const struct {
        const char* title;
        const char* longTitle;
        const char* name;
    } rows[] = {
        {"1", "出发", "第1话 出发"},   {"12", "", "第12话"}, {"5.5", "总集篇", "第5.5话 总集篇"},
        {"SP", "特别篇", "SP 特别篇"}, {"正片", "", "正片"}, {"", "只有长标题", "只有长标题"}};
    for (const auto& row : rows) EXPECT_EQ(EpisodeName(row.title, row.longTitle), row.name);
}

// A byte that is not UTF-8 in one episode's title costs that title a character, not the season.
TEST(ListingReader, ABrokenByteInOneTitleLeavesTheSeasonReadable) {
    // The broken byte needs an ordinary literal between the raw ones, because a raw string would
    // keep \xff as four plain characters.
    const std::string answer =
        R"({"code":0,"result":{"season_id":9,"title":"番剧","total":2,"episodes":[)"
        R"({"id":1,"aid":11,"bvid":"BV1a","cid":21,"title":"1","long_title":"出)"
        "\xff"
        R"(发"},{"id":2,"aid":12,"bvid":"BV1b","cid":22,"title":"2","long_title":"归来"}]}})";
    const auto parsed = ParseSiteJson(answer);
    ASSERT_TRUE(parsed);
    const SiteResult<Listing> listing = ListingFromSeason(*Member(*parsed, "result"), 0);
    ASSERT_TRUE(listing.Ok()) << listing.Error().message;
    ASSERT_EQ(listing.Value().entries.size(), 2u);
    // The three escaped bytes are U+FFFD in UTF-8, the replacement character that stands in for
    // the one broken byte. The text on both sides of it survives.
    EXPECT_EQ(listing.Value().entries[0].name, "第1话 出\xEF\xBF\xBD发");
    EXPECT_EQ(listing.Value().entries[1].name, "第2话 归来");
    EXPECT_FALSE(ParseSiteJson("{\"a\":\xff}")) << "a broken byte outside a text is still no JSON";
}

}  // namespace
}  // namespace ferrodot::site
