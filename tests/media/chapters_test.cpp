/*
 * Tests the text FfmetadataChapters writes for ffmpeg from chapters given in seconds. The first
 * test covers order, overlap and escaping, the second times that are negative, not finite or past
 * the video's end. The results are compared as whole strings, so any change to the format shows
 * here.
 */
#include "media/chapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrodot {
namespace {

TEST(Chapters, BecomeAnFfmpegMetadataFileInOrderWithoutOverlap) {
    // Chapters are sorted and cut at the next start: 0 to 95 ends at 90. Those without length or
    // title are left out but still cut the one before: the empty one at 1350 ends 正片 at 1350
    // instead of 1350.5, and the untitled one at 1400 ends 片尾 there.
    const std::vector<Chapter> points{{90, 1350.5, "正片"},
                                      {0, 95, "片头; OP=1 #a\\b"},
                                      {1350, 1350, "空"},
                                      {1400, 1500, ""},
                                      {1380, 1440.25, "片尾\n曲"}};
    EXPECT_EQ(FfmetadataChapters(points),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=90000\ntitle=片头\\; OP\\=1 \\#a\\\\b\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=90000\nEND=1350000\ntitle=正片\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1380000\nEND=1400000\ntitle=片尾 曲\n");
    // Nothing to write gives an empty string, not a header alone.
    EXPECT_EQ(FfmetadataChapters({}), "");
    EXPECT_EQ(FfmetadataChapters({{5, 5, "零长"}}), "");
}

TEST(Chapters, TimesOutsideTheVideoAreCutToItOrLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto chapter = [](long long start, long long end, const char* title) {
        return "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) +
               "\nEND=" + std::to_string(end) + "\ntitle=" + title + "\n";
    };
    // A length of 0 or NaN sets no end of its own; a far end is then cut to 604,800 s, seven days.
    // A chapter with a NaN or infinite time is dropped whole, while a negative start becomes 0.
    const struct {
        const char* what;
        std::vector<Chapter> chapters;
        double videoSeconds;
        std::string out;
    } cases[] = {
        {"end past the video",
         {{0, 95, "片头"}, {90, 1e300, "正片"}},
         1500,
         chapter(0, 90000, "片头") + chapter(90000, 1500000, "正片")},
        {"end past any video", {{0, 1e300, "正片"}}, 0, chapter(0, 604800000, "正片")},
        {"next start past any video",
         {{0, 10, "甲"}, {1e300, 2e300, "乙"}},
         0,
         chapter(0, 10000, "甲")},
        {"start past the video",
         {{0, 10, "甲"}, {1600, 1700, "乙"}},
         1500,
         chapter(0, 10000, "甲")},
        {"negative", {{-1e300, 10, "甲"}, {20, -5, "乙"}}, 0, chapter(0, 10000, "甲")},
        {"not finite",
         {{nan, 10, "甲"}, {0, inf, "乙"}, {-inf, 5, "丙"}, {5, 8, "丁"}},
         0,
         chapter(5000, 8000, "丁")},
        {"length unusable", {{0, 10, "甲"}}, nan, chapter(0, 10000, "甲")},
    };
    for (const auto& c : cases) {
        const std::string out = FfmetadataChapters(c.chapters, c.videoSeconds);
        EXPECT_EQ(out, c.out.empty() ? "" : ";FFMETADATA1\n" + c.out) << c.what;
    }
}

}  // namespace
}  // namespace ferrodot
