#include "media/chapters.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(Chapters, BecomeAnFfmpegMetadataFileInOrderWithoutOverlap) {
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
    EXPECT_EQ(FfmetadataChapters({}), "");
    EXPECT_EQ(FfmetadataChapters({{5, 5, "零长"}}), "");
}

}  // namespace
}  // namespace ferrodot
