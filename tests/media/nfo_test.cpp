#include "media/nfo.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(Nfo, ShowHasTheElementsMediaServersRead) {
    const ShowDescription show{"魔法 & 少女", "第一行\n<第二行>", 2020, "2020-01-04", "28747"};
    EXPECT_EQ(ShowNfo(show),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<tvshow>\n"
              "  <title>魔法 &amp; 少女</title>\n"
              "  <plot>第一行\n&lt;第二行&gt;</plot>\n"
              "  <year>2020</year>\n"
              "  <premiered>2020-01-04</premiered>\n"
              "  <uniqueid type=\"bilibili\" default=\"true\">28747</uniqueid>\n"
              "</tvshow>\n");
    // What is not known is left out rather than written empty.
    EXPECT_EQ(ShowNfo({"番剧", "", 0, "", ""}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<tvshow>\n"
              "  <title>番剧</title>\n"
              "</tvshow>\n");
}

TEST(Nfo, EpisodeNamesItsShowSeasonNumberAndDate) {
    const EpisodeDescription episode{"第3话 \"约定\"", "番剧", 1, 3, "简介", "2020-01-18", "7003"};
    EXPECT_EQ(EpisodeNfo(episode),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<episodedetails>\n"
              "  <title>第3话 &quot;约定&quot;</title>\n"
              "  <showtitle>番剧</showtitle>\n"
              "  <season>1</season>\n"
              "  <episode>3</episode>\n"
              "  <plot>简介</plot>\n"
              "  <aired>2020-01-18</aired>\n"
              "  <uniqueid type=\"bilibili\" default=\"true\">7003</uniqueid>\n"
              "</episodedetails>\n");
}

TEST(Nfo, TextKeepsToWhatXmlCanHold) {
    EXPECT_EQ(XmlText("a'b\x01\x1F\tc\r\n"), "a&apos;b\tc\r\n");
    EXPECT_EQ(XmlText("中文"), "中文");
}

}  // namespace
}  // namespace ferrodot
