/*
 * Tests of video lists: favourites, uploads, collections, series and watch later. The first ones
 * check links, addresses and page reading on plain values; the rest ask a client for pages from a
 * fake site that the test fills first. A link becomes a list, the client fetches one numbered page
 * of it, and the page says whether another follows. Page sizes, spacing between requests and
 * retries are checked through the requests the site received and the pauses the back-off recorded.
 */
#include <string>
#include <vector>

#include "site/bv_id.h"
#include "site/video_list_link.h"
#include "site/video_list_reader.h"
#include "site_test_fixture.h"
#include "support/fake_video_lists.h"

namespace ferrodot::site::test {
namespace {

using ferrodot::test::FakeListVideo;
using ferrodot::test::QueryValue;
using Kind = VideoListLink::Kind;

// `count` one-part videos from av `firstAid` on, titled "视频1", "视频2", ...
std::vector<FakeListVideo> Videos(int count, std::int64_t firstAid = 1000) {
    std::vector<FakeListVideo> videos;
    for (int i = 0; i < count; ++i) {
        // Numbers follow from the position: index 3 is av 1003, titled "视频4", with cid 10030. The
        // titles count from 1 but the ids from firstAid, which matters when reading the checks
        // below.
        const std::int64_t aid = firstAid + i;
        videos.push_back({aid, AvToBv(aid), "视频" + std::to_string(i + 1), {{aid * 10, "P1"}}});
    }
    return videos;
}

std::vector<std::string> Titles(const VideoListPage& page) {
    std::vector<std::string> titles;
    for (const VideoListItem& item : page.items) titles.push_back(item.title);
    return titles;
}

TEST(VideoListLinkTest, ReadsEveryListFormAndNothingElse) {
    // The two numbers are the owner and the list. They are 0 where the link does not name them, as
    // for the medialist form, which has no owner. A "lists" link needs its type to tell a
    // collection from a series and is refused without one, as is a favlist without fid.
    const struct {
        const char* link;
        std::optional<VideoListLink> list;
    } rows[] = {
        {"https://space.bilibili.com/12/favlist?fid=345&ftype=create",
         VideoListLink{Kind::Favourites, 12, 345}},
        {"https://www.bilibili.com/medialist/detail/ml345?type=1",
         VideoListLink{Kind::Favourites, 0, 345}},
        {"space.bilibili.com/12", VideoListLink{Kind::Uploads, 12, 0}},
        {"https://space.bilibili.com/12/video?tid=0", VideoListLink{Kind::Uploads, 12, 0}},
        {"https://space.bilibili.com/12/upload/video", VideoListLink{Kind::Uploads, 12, 0}},
        {"https://space.bilibili.com/12/channel/collectiondetail?sid=678",
         VideoListLink{Kind::Collection, 12, 678}},
        {"https://space.bilibili.com/12/lists/678?type=season",
         VideoListLink{Kind::Collection, 12, 678}},
        {"https://space.bilibili.com/12/channel/seriesdetail?sid=90&ctype=0",
         VideoListLink{Kind::Series, 12, 90}},
        {"https://space.bilibili.com/12/lists/90?type=series", VideoListLink{Kind::Series, 12, 90}},
        {"https://www.bilibili.com/watchlater/#/list", VideoListLink{Kind::WatchLater, 0, 0}},
        {"https://space.bilibili.com/12/favlist", std::nullopt},
        {"https://space.bilibili.com/12/lists/90", std::nullopt},
        {"https://space.bilibili.com/12/dynamic", std::nullopt},
        {"https://space.bilibili.com/abc", std::nullopt},
        {"https://www.bilibili.com/video/BV17x411w7KC", std::nullopt},
        {"https://www.bilibili.com/bangumi/play/ss28747", std::nullopt},
        {"https://space.example.com/12/favlist?fid=345", std::nullopt},
        {"ftp://space.bilibili.com/12", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ParseVideoListLink(row.link, "www.bilibili.com"), row.list) << row.link;
    }
}

TEST(VideoListLinkTest, TheAddressOfAListReadsBackAsTheSameListUnderItsKey) {
    // Both favourites rows have the same key, with and without an owner: the folder's number alone
    // identifies it, so one folder reached through two kinds of link is one list.
    const struct {
        VideoListLink list;
        const char* key;
    } rows[] = {
        {{Kind::Favourites, 12, 345}, "fav:345"}, {{Kind::Favourites, 0, 345}, "fav:345"},
        {{Kind::Uploads, 12, 0}, "up:12"},        {{Kind::Collection, 12, 678}, "collection:678"},
        {{Kind::Series, 12, 90}, "series:90"},    {{Kind::WatchLater, 0, 0}, "watchlater"}};
    for (const auto& row : rows) {
        const std::string address = VideoListAddress(row.list, "https://www.bilibili.com");
        // Reading the address back has to give the same list in full, owner included, not just the
        // same key.
        EXPECT_EQ(ParseVideoListLink(address, "www.bilibili.com"), row.list) << address;
        EXPECT_EQ(VideoListKey(row.list), row.key);
    }
}

TEST(VideoListReaderTest, CompletesEitherIdAndEndsAPageThatBringsNothing) {
    const Json page = Json::parse(R"({"info":{"title":"收藏","media_count":3},"has_more":true,
        "medias":[{"id":170001,"type":2,"title":"只有av号","page":2,"attr":0},
                  {"bvid":"BV17x411w7KC","type":2,"title":"只有BV号","page":1,"attr":0},
                  {"id":0,"bvid":"","type":2,"title":"没有编号","attr":0}]})");
    const auto read = ReadFavouritesPage(page);
    ASSERT_TRUE(read.Ok());
    // Two of the three entries name the same video, one by av number and one by BV id, and each
    // gets the other id filled in. The entry with neither is counted as skipped and not returned.
    ASSERT_EQ(read.Value().items.size(), 2u);
    EXPECT_EQ(read.Value().items[0], (VideoListItem{170001, "BV17x411w7KC", "只有av号", 2}));
    EXPECT_EQ(read.Value().items[1], (VideoListItem{170001, "BV17x411w7KC", "只有BV号", 1}));
    EXPECT_EQ(read.Value().skipped, 1);
    EXPECT_TRUE(read.Value().hasMore);

    const auto empty = ReadFavouritesPage(Json::parse(R"({"medias":null,"has_more":true})"));
    ASSERT_TRUE(empty.Ok());
    // The site claims more pages here, but a page without entries ends the list; otherwise a
    // caller that follows hasMore could go on asking without end.
    EXPECT_FALSE(empty.Value().hasMore);
    // A page number beyond what the total needs is the last.
    const auto last = ReadCollectionPage(Json::parse(
        R"({"meta":{"name":"合集"},"archives":[{"aid":1,"title":"a"}],
            "page":{"page_num":2,"page_size":30,"total":31}})"));
    ASSERT_TRUE(last.Ok());
    // Two pages of 30 hold 60, which covers the total of 31, so page 2 is the last although it
    // holds a single entry here.
    EXPECT_FALSE(last.Value().hasMore);
}

class VideoListClientTest : public SiteClientTest {
  protected:
    // Built on the fixture's site. Base class members are constructed first, so the site exists by
    // the time this uses it.
    ferrodot::test::FakeVideoLists lists{site};
};

TEST_F(VideoListClientTest, ReadsAFavouritesFolderPageByPageLeavingOutGoneVideos) {
    std::vector<FakeListVideo> videos = Videos(45);
    // Pages hold 20 entries. Index 3 falls on page 1 and index 30 on page 2, so the 45 entries
    // give 19, 19 and 5 items.
    videos[3].gone = true;
    videos[30].gone = true;
    lists.SetFavourites(345, "我的收藏", videos);
    const VideoListLink folder{Kind::Favourites, 12, 345};

    std::vector<VideoListPage> pages;
    for (int page = 1; page <= 3; ++page) {
        const auto read = client.ListVideos(folder, page, "");
        ASSERT_TRUE(read.Ok()) << read.Error().message;
        pages.push_back(read.Value());
    }
    EXPECT_EQ(pages[0].title, "我的收藏");
    // The total still counts the gone videos, so it is higher than the 43 items returned and
    // cannot be used to check that a list is complete.
    EXPECT_EQ(pages[0].total, 45);
    EXPECT_EQ(pages[0].items.size(), 19u);
    EXPECT_EQ(pages[0].skipped, 1);
    EXPECT_EQ(pages[1].items.size(), 19u);
    EXPECT_EQ(pages[2].items.size(), 5u);
    EXPECT_TRUE(pages[0].hasMore);
    EXPECT_TRUE(pages[1].hasMore);
    EXPECT_FALSE(pages[2].hasMore);
    // With index 3 left out, the fifth video, av 1004, moves up into its place.
    EXPECT_EQ(pages[0].items[3].title, "视频5");
    EXPECT_EQ(pages[0].items[3].bvid, AvToBv(1004));
    EXPECT_EQ(pages[0].items[3].parts, 1);

    const auto requests = site.RequestsTo("/x/v3/fav/resource/list");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].query, "media_id=345&pn=2&ps=20&platform=web");
    // Pages after the first wait their turn: the gap and at most a quarter more.
    ASSERT_EQ(backOff.pauses.size(), 2u);
    EXPECT_GE(backOff.pauses[0].count(), 300);
    EXPECT_LE(backOff.pauses[0].count(), 375);
}

TEST_F(VideoListClientTest, APrivateFolderNeedsItsOwnersCookie) {
    // The last argument is the cookie the fake site wants before it shows the folder.
    lists.SetFavourites(345, "私密", Videos(2), "SESSDATA=owner");
    const VideoListLink folder{Kind::Favourites, 12, 345};
    for (const char* cookie : {"", "SESSDATA=someone-else"}) {
        const auto read = client.ListVideos(folder, 1, cookie);
        ASSERT_FALSE(read.Ok()) << cookie;
        EXPECT_NE(read.Error().message.find("私密收藏夹需要收藏夹主人登录后的Cookie"),
                  std::string::npos)
            << read.Error().message;
        // The site's refusal must not be reported under a code that reads as success.
        EXPECT_NE(read.Error().code, 200);
    }
    const auto owner = client.ListVideos(folder, 1, "SESSDATA=owner");
    ASSERT_TRUE(owner.Ok()) << owner.Error().message;
    EXPECT_EQ(Titles(owner.Value()), (std::vector<std::string>{"视频1", "视频2"}));
}

TEST_F(VideoListClientTest, APageTheRiskControlHoldsBackIsAskedForAgain) {
    lists.SetCollection(12, 678, "合集名", Videos(40));
    // Page 2 is refused once with a risk control code. Three requests follow in all: page 1, page
    // 2 refused, and page 2 again with exactly the same query.
    lists.FailPageOnce("/x/polymer/web-space/seasons_archives_list", 2, -352);
    const VideoListLink collection{Kind::Collection, 12, 678};
    ASSERT_TRUE(client.ListVideos(collection, 1, "").Ok());
    const auto second = client.ListVideos(collection, 2, "");
    ASSERT_TRUE(second.Ok()) << second.Error().message;
    EXPECT_EQ(second.Value().title, "合集名");
    // 40 videos at 30 a page leave 10 for the second.
    EXPECT_EQ(second.Value().items.size(), 10u);
    EXPECT_FALSE(second.Value().hasMore);
    const auto requests = site.RequestsTo("/x/polymer/web-space/seasons_archives_list");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].query, requests[2].query);
    EXPECT_EQ(requests[2].query, "mid=12&season_id=678&page_num=2&page_size=30&sort_reverse=false");
}

TEST_F(VideoListClientTest, UploadsAreSignedAndNamedAfterTheirAuthor) {
    lists.SetUploads(12, "某UP主", Videos(31));
    const VideoListLink uploads{Kind::Uploads, 12, 0};
    const auto first = client.ListVideos(uploads, 1, "");
    ASSERT_TRUE(first.Ok()) << first.Error().message;
    EXPECT_EQ(first.Value().title, "某UP主 的投稿视频");
    EXPECT_EQ(first.Value().items.size(), 30u);
    EXPECT_TRUE(first.Value().hasMore);
    const auto second = client.ListVideos(uploads, 2, "");
    ASSERT_TRUE(second.Ok());
    // 31 videos are one more than a page holds, so the second page has just the last one.
    EXPECT_EQ(Titles(second.Value()), std::vector<std::string>{"视频31"});
    EXPECT_FALSE(second.Value().hasMore);
    for (const auto& request : site.RequestsTo("/x/space/wbi/arc/search")) {
        EXPECT_EQ(QueryValue(request.query, "order"), "pubdate");
        EXPECT_EQ(QueryValue(request.query, "w_rid").size(), 32u);
    }
}

TEST_F(VideoListClientTest, SeriesAndWatchLater) {
    lists.SetSeries(12, 90, Videos(3));
    const auto series = client.ListVideos({Kind::Series, 12, 90}, 1, "");
    ASSERT_TRUE(series.Ok()) << series.Error().message;
    // The series is set up without a name, so the title is made from its number.
    EXPECT_EQ(series.Value().title, "系列 90");
    EXPECT_EQ(series.Value().items.size(), 3u);
    EXPECT_FALSE(series.Value().hasMore);

    std::vector<FakeListVideo> later = Videos(2, 5000);
    // The second video is av 5001 with cid 50010, so its extra part takes the next number.
    later[1].pages.push_back({50011, "P2"});
    lists.SetWatchLater(later);
    const auto anonymous = client.ListVideos({Kind::WatchLater, 0, 0}, 1, "");
    ASSERT_FALSE(anonymous.Ok());
    EXPECT_NE(anonymous.Error().message.find("需要登录"), std::string::npos)
        << anonymous.Error().message;
    const auto mine = client.ListVideos({Kind::WatchLater, 0, 0}, 1, "SESSDATA=me");
    ASSERT_TRUE(mine.Ok()) << mine.Error().message;
    EXPECT_EQ(mine.Value().title, "稍后再看");
    ASSERT_EQ(mine.Value().items.size(), 2u);
    EXPECT_EQ(mine.Value().items[1].parts, 2);
    // Watch later comes as a single page. A second one is an empty success and not an error, so a
    // caller that keeps counting up simply stops.
    EXPECT_TRUE(
        client.ListVideos({Kind::WatchLater, 0, 0}, 2, "SESSDATA=me").Value().items.empty());
}

TEST_F(VideoListClientTest, AVideoOfSeveralPartsHasThemAskedForInItsTurn) {
    std::vector<FakeListVideo> videos = Videos(3);
    videos[1].pages = {{10010, "上集"}, {10011, "下集"}};
    lists.SetFavourites(345, "我的收藏", videos);
    const auto read = client.ListVideos({Kind::Favourites, 12, 345}, 1, "");
    ASSERT_TRUE(read.Ok()) << read.Error().message;
    ASSERT_EQ(read.Value().items.size(), 3u);
    // A video with one part keeps an empty part list, so an empty list does not mean that the
    // parts are unknown.
    EXPECT_TRUE(read.Value().items[0].partList.empty());
    EXPECT_EQ(read.Value().items[1].partList,
              (std::vector<VideoListPart>{{10010, "上集"}, {10011, "下集"}}));
    EXPECT_EQ(read.Value().items[1].parts, 2);
    EXPECT_TRUE(read.Value().items[2].partList.empty());

    // One view request, for that video alone, spaced from the page as the pages are.
    const auto views = site.RequestsTo("/x/web-interface/view");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(QueryValue(views[0].query, "bvid"), AvToBv(1001));
    // The single pause lies between the page and the view request, since a first page does not
    // wait.
    ASSERT_EQ(backOff.pauses.size(), 1u);
    EXPECT_GE(backOff.pauses[0].count(), 300);
}

}  // namespace
}  // namespace ferrodot::site::test
