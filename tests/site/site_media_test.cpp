// What the site gives a media library: listing details, covers, chapters and danmaku.
#include <gtest/gtest.h>

#include "site/danmaku_xml.h"
#include "site/listing_reader.h"
#include "site_test_fixture.h"

namespace ferrodot::site::test {
namespace {

using ferrodot::test::FakeVideo;
using ferrodot::test::SiteSeason;

// The date is taken eight hours ahead of UTC, so the day changes at 16:00 UTC: 1577808000 is
// already 2020 and one second less is still 2019. Zero and negative times mean no date and give an
// empty string. The last two values exceed a signed 32-bit integer.
TEST(SiteDate, IsTheCalendarDateInTheSitesTimeZone) {
    EXPECT_EQ(SiteDate(0), "");
    EXPECT_EQ(SiteDate(-5), "");
    EXPECT_EQ(SiteDate(1577808000), "2020-01-01");  // 2019-12-31 16:00 UTC
    EXPECT_EQ(SiteDate(1577807999), "2019-12-31");
    EXPECT_EQ(SiteDate(951753600), "2000-02-29");  // 2000-02-28 16:00 UTC: a leap day
    EXPECT_EQ(SiteDate(4102415999), "2099-12-31");
    EXPECT_EQ(SiteDate(4102416000), "2100-01-01");
}

// The first four fields of p are time, mode, size and colour; the later ones are not checked here.
// Of the six comments four are kept: the one with the time x and the one without text are dropped.
TEST(DanmakuXml, ReadsTimeModeSizeColourAndDecodedText) {
    const std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?><i><chatserver>chat.bilibili.com</chatserver>)"
        R"(<chatid>7001</chatid><maxlimit>3000</maxlimit>)"
        R"(<d p="12.503,1,25,16777215,1700000000,0,a1b2c3d4,1234567890123,5">前排 &amp; 围观</d>)"
        R"(<d p="3.2,5,18,16711680,1700000001,0,e5f6,1234567890124,0">&lt;顶&gt; &#x1F600;&#33;</d>)"
        R"(<d p="x,1,25,0,0,0,u,1,0">时间坏了</d>)"
        R"(<d p="7,4">缺了字号和颜色</d>)"
        R"(<d p="8,1,25,255,0,0,u,2,0"></d>)"
        R"(<d p="9,1,25,16777215,0,0,u,3,0">&unknown; 保留</d></i>)";
    const std::vector<DanmakuComment> comments = ReadDanmakuXml(xml);
    ASSERT_EQ(comments.size(), 4u);
    EXPECT_DOUBLE_EQ(comments[0].time, 12.503);
    EXPECT_EQ(comments[0].mode, 1);
    EXPECT_EQ(comments[0].size, 25);
    // The colour is a decimal RGB number: 16777215 is 0xFFFFFF, and 16711680 below is 0xFF0000.
    EXPECT_EQ(comments[0].color, 0xFFFFFFu);
    EXPECT_EQ(comments[0].text, "前排 & 围观");
    EXPECT_EQ(comments[1].mode, 5);
    EXPECT_EQ(comments[1].color, 0xFF0000u);
    // Hexadecimal and decimal character references are both decoded. 1F600 lies beyond the 16-bit
    // range and becomes four UTF-8 bytes, and 33 is the exclamation mark.
    EXPECT_EQ(comments[1].text, "<顶> \xF0\x9F\x98\x80!");
    // Index 2 is the comment with p="7,4", because the one before it was dropped. Its missing size
    // and colour fall back to 25 and white.
    EXPECT_EQ(comments[2].mode, 4);
    EXPECT_EQ(comments[2].size, 25);
    EXPECT_EQ(comments[2].color, 0xFFFFFFu);
    // An entity the reader does not know stays in the text as written, so the comment is not lost.
    EXPECT_EQ(comments[3].text, "&unknown; 保留");
    // A comment whose closing tag is missing, as in a download cut short, is not returned.
    EXPECT_TRUE(ReadDanmakuXml("<i><d p=\"1,1,25,0\">没有结尾").empty());
}

TEST_F(SiteClientTest, ListingsCarryCoverPlotYearAndAiredDates) {
    SiteSeason season{28747, 28222837, "测试番剧", 12, {}};
    // The last number is the time of publication. 1578150000 is 2020-01-04 23:00 in the site's
    // time zone, while the 0 of the second episode is passed on as 0.
    season.episodes = {{281280, 9001, "BV1aa411a7aa", 7001, "1", "出发", "", 1578150000},
                       {281281, 9002, "BV1bb411b7bb", 7002, "2", "归来", "", 0}};
    // An address without a scheme gets https: in front, while the video's cover below already has
    // one and is returned unchanged.
    season.cover = "//i0.hdslb.com/bfs/bangumi/poster.jpg";
    season.evaluate = "一段简介";
    season.pubTime = "2020-01-04 23:00:00";
    site.AddSeason(season);
    const auto listing = client.ListLink("https://www.bilibili.com/bangumi/play/ss28747", "");
    ASSERT_TRUE(listing.Ok()) << listing.Error().message;
    EXPECT_EQ(listing.Value().cover, "https://i0.hdslb.com/bfs/bangumi/poster.jpg");
    EXPECT_EQ(listing.Value().plot, "一段简介");
    EXPECT_EQ(listing.Value().year, 2020);
    EXPECT_EQ(listing.Value().premiered, "2020-01-04");
    EXPECT_EQ(listing.Value().entries[0].published, 1578150000);
    EXPECT_EQ(listing.Value().entries[1].published, 0);

    FakeVideo video{170001, "BV17x411w7KC", "视频", {{5001, "上集"}}, ""};
    video.pic = "https://i1.hdslb.com/bfs/archive/cover.jpg";
    video.desc = "简介";
    // In UTC this is still 2020-12-31 16:00, so a year taken without the time zone would come out
    // as 2020.
    video.pubdate = 1609430400;  // 2021-01-01 00:00 in the site's time zone
    site.AddVideo(video);
    const auto plain = client.ListLink("av170001", "");
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(plain.Value().cover, video.pic);
    EXPECT_EQ(plain.Value().year, 2021);
    EXPECT_EQ(plain.Value().premiered, "2021-01-01");
    EXPECT_EQ(plain.Value().entries[0].published, 1609430400);
}

// The episode dates from 2020 in each case. That makes it visible when a year from pubTime is
// paired with a date from the episode.
TEST_F(SiteClientTest, ASeasonsYearAndPremieredComeFromOneDate) {
    const struct {
        const char* pubTime;
        int year;
        const char* premiered;
    } cases[] = {
        {"1940-02-10 00:00:00", 1940, "1940-02-10"},
        {"1940", 1940, ""},        // the year alone: no date of another year beside it
        {"", 2020, "2020-01-04"},  // none: the first episode's
    };
    std::int64_t id = 28800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pubTime);
        SiteSeason season{++id, 28222837, "猫和老鼠 旧版", 1, {}};
        // Season ids run from 28801 and episode ids are ten times that, such as 288010, so no case
        // reuses an id of another.
        season.episodes = {{id * 10, 9001, "BV1aa411a7aa", 7001, "1", "", "", 1578150000}};
        season.pubTime = c.pubTime;
        site.AddSeason(season);
        const auto listing =
            client.ListLink("https://www.bilibili.com/bangumi/play/ss" + std::to_string(id), "");
        ASSERT_TRUE(listing.Ok()) << listing.Error().message;
        EXPECT_EQ(listing.Value().year, c.year);
        EXPECT_EQ(listing.Value().premiered, c.premiered);
    }
}

// Cover and chapters come from separate requests, so one can be missing without the other being
// lost.
TEST_F(SiteClientTest, MediaInfoHasTheCoverAndTheViewPoints) {
    FakeVideo video{170001, "BV17x411w7KC", "视频", {{5001, "上集"}}, ""};
    video.pic = "//i1.hdslb.com/bfs/archive/cover.jpg";
    site.AddVideo(video);
    // Two of the four survive. 85 to 85 has no length, and the last has no title and starts at
    // 600, before the previous one ends at 600.5.
    site.SetViewPoints(5001,
                       {{0, 85, "片头"}, {85, 85, "空的"}, {85, 600.5, "正片"}, {600, 700, ""}});
    // The ids are passed as strings, here the avid first and the cid third, with the others left
    // blank.
    const auto info = client.Media({"170001", "", "5001", "", ""}, "");
    ASSERT_TRUE(info.Ok()) << info.Error().message;
    EXPECT_EQ(info.Value().cover, "https://i1.hdslb.com/bfs/archive/cover.jpg");
    ASSERT_EQ(info.Value().chapters.size(), 2u);
    EXPECT_EQ(info.Value().chapters[0].title, "片头");
    EXPECT_DOUBLE_EQ(info.Value().chapters[1].from, 85);
    EXPECT_DOUBLE_EQ(info.Value().chapters[1].to, 600.5);
    ASSERT_EQ(site.RequestsTo("/x/player/wbi/v2").size(), 1u);
    EXPECT_EQ(ferrodot::test::QueryValue(site.RequestsTo("/x/player/wbi/v2")[0].query, "cid"),
              "5001");

    // A video the site does not know still has its chapters; bad ids ask nothing.
    const auto unknown = client.Media({"99", "", "5001", "", ""}, "");
    ASSERT_TRUE(unknown.Ok());
    EXPECT_EQ(unknown.Value().cover, "");
    EXPECT_EQ(unknown.Value().chapters.size(), 2u);
    const std::size_t before = site.server().RequestCount();
    // Put into a query as it is, this id would add a parameter x. It is refused with 400 before
    // anything is sent, which the unchanged request count confirms.
    EXPECT_EQ(client.Media({"1&x=2", "", "5001", "", ""}, "").Error().code, 400);
    EXPECT_EQ(site.server().RequestCount(), before);
}

// The id passed in is the cid of a part, and it is sent as the oid parameter.
TEST_F(SiteClientTest, DanmakuComesDeflatedAndIsRead) {
    site.SetDanmakuXml(7001, R"(<?xml version="1.0" encoding="UTF-8"?><i>)"
                             R"(<d p="1.5,1,25,16777215,0,0,u,1,0">第一条</d>)"
                             R"(<d p="2,5,25,65280,0,0,u,2,0">第二条</d></i>)");
    const auto comments = client.Danmaku("7001");
    ASSERT_TRUE(comments.Ok()) << comments.Error().message;
    ASSERT_EQ(comments.Value().size(), 2u);
    EXPECT_EQ(comments.Value()[0].text, "第一条");
    // 65280 is 0x00FF00, pure green.
    EXPECT_EQ(comments.Value()[1].color, 0x00FF00u);
    EXPECT_EQ(site.RequestsTo("/x/v1/dm/list.so").at(0).query, "oid=7001");

    // No danmaku was registered for 404, and that must be an error, not an empty list that looks
    // like a video without comments.
    EXPECT_FALSE(client.Danmaku("404").Ok());
    const std::size_t before = site.server().RequestCount();
    // Digits followed by other text are refused as a whole; reading just the leading 7001 would
    // hide the bad input.
    EXPECT_EQ(client.Danmaku("7001&oid=1").Error().code, 400);
    EXPECT_EQ(site.server().RequestCount(), before);
}

}  // namespace
}  // namespace ferrodot::site::test
