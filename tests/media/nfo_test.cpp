/*
 * Pins down the exact XML that ShowNfo and EpisodeNfo build from a description, and how XmlText
 * escapes or drops characters. The layout tests compare whole documents, so element order,
 * indentation and line ends are part of the contract. The later tests give XmlText single strings,
 * then send bad bytes through the text fields of both builders to show that the same cleaning
 * applies there.
 */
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

// Year 0 stands for an unknown year, which is then read from the date: 0 with 1940-02-10 gives
// year 1940. A known year wins over a date that disagrees, and text that is no date, as in the
// last two rows, adds no element.
TEST(Nfo, ShowYearAndPremieredComeFromOneDate) {
    const struct {
        int year;
        const char* premiered;
        const char* elements;
    } cases[] = {
        {2019, "2019-07-01", "  <year>2019</year>\n  <premiered>2019-07-01</premiered>\n"},
        // A date of another year than the folder's would contradict it.
        {2019, "1940-02-10", "  <year>2019</year>\n"},
        {0, "1940-02-10", "  <year>1940</year>\n  <premiered>1940-02-10</premiered>\n"},
        {2019, "", "  <year>2019</year>\n"},
        {0, "即将上线", ""},
        {2019, "即将上线", "  <year>2019</year>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.premiered);
        EXPECT_EQ(ShowNfo({"番剧", "", c.year, c.premiered, ""}),
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                              "<tvshow>\n"
                              "  <title>番剧</title>\n") +
                      c.elements + "</tvshow>\n");
    }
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
    // Tab, CR and LF are the control characters below U+0020 that XML 1.0 allows, so they stay,
    // while U+0001 and U+001F vanish without a replacement.
    EXPECT_EQ(XmlText("a'b\x01\x1F\tc\r\n"), "a&apos;b\tc\r\n");
    EXPECT_EQ(XmlText("中文"), "中文");
}

TEST(Nfo, TextHoldsOnlyCharactersOfXml) {
    const struct {
        // A std::string can hold the NUL byte of one input, which needs the explicit length 6 to
        // survive. The input with 0xFF is split into two literals, since the hex escape would
        // otherwise swallow the b after it.
        std::string in;
        std::string out;
    } cases[] = {
        {"a\xEF\xBF\xBE b", "a b"},                                // U+FFFE
        {"\xEF\xBF\xBF", ""},                                      // U+FFFF
        {"\xEF\xBF\xBD\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80"},  // U+FFFD, U+E000
        {"x\xED\xA0\x80y", "xy"},                                  // a lone surrogate
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},                          // U+D7FF
        {"a\xFF"
         "b\xC0\xAF",
         "ab"},                                      // no byte of UTF-8; overlong "/"
        {"中\xE6\x96", "中"},                        // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // outside the BMP
        {"\xF4\x90\x80\x80", ""},                    // beyond U+10FFFF
        {std::string("a\0b\x0B\x0C\x1B", 6), "ab"},  // control characters
        {"\x7F\xC2\x85", "\x7F\xC2\x85"},            // allowed, if discouraged
        {"&\xEF\xBF\xBE<", "&amp;&lt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlText(c.in), c.out) << c.in;

    // No field lets such a character into a document.
    const std::string bad = "\xEF\xBF\xBE\x01\xED\xBF\xBF\xFE";
    const std::string show = ShowNfo({"番" + bad, "简介" + bad, 2020, "2020" + bad, "7" + bad});
    const std::string episode =
        EpisodeNfo({"第" + bad, "番" + bad, 1, 1, "简介" + bad, "2020" + bad, "7" + bad});
    for (const std::string& nfo : {show, episode}) {
        // Either byte alone proves a leak, as 0xFE occurs in no UTF-8 text. The two sequences
        // below are searched whole, because their single bytes also occur in valid characters.
        EXPECT_EQ(nfo.find_first_of("\x01\xFE"), std::string::npos) << nfo;
        EXPECT_EQ(nfo.find("\xEF\xBF\xBE"), std::string::npos) << nfo;
        EXPECT_EQ(nfo.find("\xED\xBF\xBF"), std::string::npos) << nfo;
    }
    // An empty document would pass the searches above, so this checks that the good part of a
    // field survives next to the bad bytes.
    EXPECT_NE(show.find("<title>番</title>"), std::string::npos) << show;
}

}  // namespace
}  // namespace ferrodot
