/*
 * Runs hand-written JSON answers through ReadListPage and then ListPageRows, and compares the rows
 * that come out. Page supplies a fixed favourites envelope, so a test spells out only the row
 * objects. The envelope's counts stay as written, however many rows are put in.
 */
#include "service_client/list_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrodot {
namespace {

// The rows text is pasted raw between the list's brackets, so several objects need commas between
// them and none after the last.
JsonDocument Page(const std::string& rows) {
    JsonDocument json;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return the document.
    EXPECT_TRUE(json.Parse(R"({"code":200,"data":{"title":"收藏","videos":4,"bangumi":false,
        "total":4,"season_id":"","part":1,"list":[)" +
                           rows + R"(],"list_type":"favorites","list_key":"fav:345",
        "list_url":"https://space.bilibili.com/1/favlist?fid=345","list_page":1,"next_page":0,
        "list_total":3,"skipped":0}})"));
    return json;
}

TEST(ListPageTest, ARowOfOnePartKeepsItsPartAndCidAndAWholeVideoNeither) {
    const JsonDocument json = Page(
        R"({"name":"两段 上","cid":501,"avid":5,"bvid":"BV1xx411c7a5","url":"https://s.test/video/BV1xx411c7a5","videos":2,"part":1},
           {"name":"两段 下","cid":502,"avid":5,"bvid":"BV1xx411c7a5","url":"https://s.test/video/BV1xx411c7a5","videos":2,"part":2},
           {"name":"整个","cid":"","avid":6,"bvid":"BV1xx411c7a6","url":"https://s.test/video/BV1xx411c7a6","videos":1,"part":0},
           {"name":"没有cid","cid":"","avid":7,"bvid":"BV1xx411c7a7","url":"https://s.test/video/BV1xx411c7a7","videos":2,"part":2})");
    const ListPageAnswer page = ReadListPage(json, "https://s.test");
    ASSERT_EQ(page.videos.size(), 4u);
    // The 11 comes back as the first row's id, in text form.
    const std::vector<VideoRow> rows = ListPageRows(page, 11, false);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (VideoRow{.id = "11",
                                 .title = "两段 上",
                                 .cid = "501",
                                 .avid = "5",
                                 .bvid = "BV1xx411c7a5",
                                 .videoLink = "https://s.test/video/BV1xx411c7a5",
                                 .videoPart = 1}));
    EXPECT_EQ(rows[1].videoPart, 2);
    EXPECT_EQ(rows[1].cid, "502");
    // A row without a part, or without the part's cid, is the whole video.
    for (const std::size_t whole : {2u, 3u}) {
        // Row 3 claims part 2 but has an empty cid, so its part drops to 0.
        EXPECT_EQ(rows[whole].videoPart, 0) << whole;
        EXPECT_EQ(rows[whole].cid, "") << whole;
    }
}

}  // namespace
}  // namespace ferrodot
