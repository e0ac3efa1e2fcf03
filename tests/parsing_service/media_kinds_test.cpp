// The service's own request kinds for what a media library needs, and the listing details.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "memory_site.h"
#include "parsing_service/protocol_handler.h"

namespace ferrodot::parsing {
namespace {

using nlohmann::json;

class MediaKindsTest : public ::testing::Test {
  protected:
    // Takes a query through parsing and handling to a JSON body. HTTP 200 is expected even for
    // failures, which show in the body's code: cid=0 below gives code -404 in a reply of status
    // 200.
    json Get(const std::string& query) {
        const ServiceReply reply = handler.Handle(ParseQueryText(query));
        EXPECT_EQ(reply.httpStatus, 200);
        return json::parse(reply.body);
    }

    test::MemorySite site;
    test::ManualClock clock;
    // Built last, since members are initialised in order of declaration and the handler needs the
    // site and the clock.
    ProtocolHandler handler{site, clock};
};

TEST_F(MediaKindsTest, MediaInfoAnswersCoverAndChapters) {
    const json answer = Get("do=media_info&avid=1&bvid=BV2&cid=3&epid=4&ssid=5");
    EXPECT_EQ(answer["code"], 200);
    EXPECT_EQ(answer["data"], json::parse(R"({"cover":"https://i0.test/3.jpg","chapters":[
        {"from":0.0,"to":90.0,"title":"片头"},{"from":90.0,"to":1350.5,"title":"正片"}]})"));
    EXPECT_EQ(Get("do=media_info&avid=1&cid=0"), json({{"code", -404}, {"msg", "啥都木有"}}));
}

TEST_F(MediaKindsTest, DanmakuAnswersTheCommentsAsTheyAre) {
    const json answer = Get("do=danmaku&cid=7001");
    EXPECT_EQ(answer["code"], 200);
    // Colours travel as plain decimal numbers: the site's 0xFFFFFF becomes 16777215 and its
    // 0xFF0000 becomes 16711680.
    EXPECT_EQ(answer["data"], json::parse(R"([
        {"time":1.5,"mode":1,"size":25,"color":16777215,"text":"前排"},
        {"time":3.25,"mode":5,"size":18,"color":16711680,"text":"顶部 \"引号\""}])"));
    EXPECT_EQ(Get("do=danmaku&cid=0"), json({{"code", 400}, {"msg", "视频编号无效"}}));
}

TEST_F(MediaKindsTest, ListingsNameYearCoverPlotAndAiredDatesOnlyWhenKnown) {
    struct DetailedSite : test::MemorySite {
        site::SiteResult<site::Listing> ListLink(std::string_view, const std::string&) override {
            site::Listing listing = Season();
            listing.year = 2020;
            listing.premiered = "2020-01-04";
            listing.cover = "https://i0.test/poster.jpg";
            listing.plot = "简介";
            // As seconds since the Unix epoch this is 15:00 UTC on the day that aired shows below.
            // The second entry is given no time, which must leave the field out rather than
            // produce an empty date.
            listing.entries[0].published = 1578150000;
            return listing;
        }
    } detailed;
    ProtocolHandler withDetails{detailed, clock};
    const json data = json::parse(
        withDetails.Handle(ParseFormText("do=auto&url=ss7&qn=80&get_video_url=0&cookie="))
            .body)["data"];
    EXPECT_EQ(data["year"], 2020);
    EXPECT_EQ(data["premiered"], "2020-01-04");
    EXPECT_EQ(data["cover"], "https://i0.test/poster.jpg");
    EXPECT_EQ(data["plot"], "简介");
    EXPECT_EQ(data["list"][0]["aired"], "2020-01-04");
    EXPECT_FALSE(data["list"][1].contains("aired"));

    // The fixture's own handler reads a season without these details: the fields must be missing,
    // not null or empty.
    const json plain = Get("do=auto&url=ss7&qn=80&get_video_url=0&cookie=")["data"];
    for (const char* field : {"year", "premiered", "cover", "plot"})
        EXPECT_FALSE(plain.contains(field)) << field;
}

}  // namespace
}  // namespace ferrodot::parsing
