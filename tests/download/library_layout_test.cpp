/*
 * Checks the folder and file names that let media servers recognise a series, and the description
 * and pictures stored beside its episodes. SeriesFolderName gives the top folder,
 * LibraryEpisodePlace puts the season folder and file title below it, and WriteSeriesFiles fills
 * the top folder. The names have to agree with each other and with the byte limit on file names,
 * so the long-title test passes them through the same fitting steps as an output file and creates
 * them on disk.
 */
#include "download/library_layout.h"

#include <gtest/gtest.h>

#include "download/file_names.h"
#include "os/file_ops.h"
#include "os/paths.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// Season and episode are padded to at least two digits, so 3 gives E03 while 105 keeps its three.
// A year of 0 means unknown and drops the brackets, and an empty episode name drops its " - " as
// well. The year stands in the folder and not in the file title.
TEST(LibraryLayout, NamesSeriesSeasonAndEpisodeAsMediaServersMatchThem) {
    EXPECT_EQ(SeriesFolderName("魔法少女", 2020), "魔法少女 (2020)");
    EXPECT_EQ(SeriesFolderName("A/B: C?", 0), "A_B_ C_");
    const struct {
        int episode;
        const char* name;
        const char* folder;
        const char* fileTitle;
    } rows[] = {
        {3, "第3话 标题", "魔法少女 (2020)/Season 01", "魔法少女 - S01E03 - 第3话 标题"},
        {12, "", "魔法少女 (2020)/Season 01", "魔法少女 - S01E12"},
        {105, "第105话", "魔法少女 (2020)/Season 01", "魔法少女 - S01E105 - 第105话"},
    };
    for (const auto& row : rows) {
        const LibraryPlace place = LibraryEpisodePlace("魔法少女", 2020, 1, row.episode, row.name);
        EXPECT_EQ(place.folder, row.folder);
        EXPECT_EQ(place.fileTitle, row.fileTitle);
    }
    // A title that is no file name stays inside the save folder.
    EXPECT_EQ(LibraryEpisodePlace("../..", 0, 1, 1, "x").folder, ".._../Season 01");
    // With no slash to replace, the dots themselves must go, or the season folder would land
    // beside the save folder.
    EXPECT_EQ(LibraryEpisodePlace("..", 0, 1, 1, "x").folder, "__/Season 01");
}

// A show title is removed when it stands at the front of the episode name, is followed by a
// separator and leaves some text behind. The separators tried are a space, a dash between spaces,
// a full-width colon and the full-width space U+3000. A title at the end of the name stays.
TEST(LibraryLayout, TheEpisodePartLeavesOutTheShowTitleInFrontOfItsName) {
    const struct {
        const char* name;
        const char* fileTitle;
    } rows[] = {
        {"猫和老鼠 旧版 第13话 追逐", "猫和老鼠 旧版 - S01E13 - 第13话 追逐"},
        {"猫和老鼠 旧版 - 第13话", "猫和老鼠 旧版 - S01E13 - 第13话"},
        {"猫和老鼠 旧版：第13话", "猫和老鼠 旧版 - S01E13 - 第13话"},
        {"猫和老鼠 旧版\u3000第13话", "猫和老鼠 旧版 - S01E13 - 第13话"},
        {"第13话 猫和老鼠 旧版", "猫和老鼠 旧版 - S01E13 - 第13话 猫和老鼠 旧版"},
        // No separator after it: the title is not in front, but a longer word.
        {"猫和老鼠 旧版特别篇", "猫和老鼠 旧版 - S01E13 - 猫和老鼠 旧版特别篇"},
        // Nothing but the title: the name stays whole.
        {"猫和老鼠 旧版", "猫和老鼠 旧版 - S01E13 - 猫和老鼠 旧版"},
        {"猫和老鼠 旧版 - ", "猫和老鼠 旧版 - S01E13 - 猫和老鼠 旧版 - "},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LibraryEpisodePlace("猫和老鼠 旧版", 1940, 1, 13, row.name).fileTitle,
                  row.fileTitle)
            << row.name;
    }
}

// Makes titles of a known length in bytes: 85 times a 3-byte character is 255.
std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// The title is what gets cut, while the year, the episode number and the extension survive. A
// title of 255 bytes with " (2020)" keeps 246 of them, which makes a folder name of 253 bytes.
TEST(LibraryLayout, LongTitlesGiveWayToEverySuffixWithinTheFileSystemsLimit) {
    const struct {
        const char* what;
        std::string title;
        int year;
        std::string name;
    } cases[] = {
        {"255-byte title", Repeat("番", 85), 2020, "第3话"},
        {"longer title", Repeat("番", 100), 2020, ""},
        {"title one byte short", Repeat("a", 254), 1999, Repeat("好", 100)},
        {"long episode name", "魔法少女", 2020, Repeat("好", 100)},
        {"sanitised title", Repeat("a/", 130), 0, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string series = SeriesFolderName(c.title, c.year);
        EXPECT_LE(series.size(), kMaxFileNameBytes);
        if (c.year > 0) {
            EXPECT_TRUE(series.ends_with(" (" + std::to_string(c.year) + ")"));
        }
        // At most 7 bytes go to the year and 2 to a cut at a character, so more than 200 bytes of
        // a long title must remain. Both sides are compared as bytes, so it does not matter that
        // 200 may fall inside a character.
        EXPECT_TRUE(series.starts_with(SanitizeFileName(c.title).substr(0, 200)));
        const ShowDescription show{c.title, "", c.year, "", "7"};
        // The fetcher may be null here because no picture address is given. Writing for real also
        // proves that the file system accepts the folder name.
        ASSERT_TRUE(WriteSeriesFiles(dir / series, show, "", nullptr));

        const LibraryPlace place = LibraryEpisodePlace(c.title, c.year, 1, 3, c.name);
        // The next episode differs in its number alone. Were the number cut off along with a long
        // title, both would get the same file name.
        const LibraryPlace next = LibraryEpisodePlace(c.title, c.year, 1, 4, c.name);
        EXPECT_TRUE(place.folder.starts_with(series + "/"));
        ASSERT_TRUE(CreateDirectories(dir / place.folder));
        std::string base;
        // The endings differ in length, the danmaku one being the longest. The file title must
        // already leave room for it; if FitFileName had to shorten the name for that ending, its
        // stem would no longer match the video's.
        const std::string endings[] = {"mp4", "mkv", "srt", "nfo", std::string(kDanmakuExtension)};
        for (const std::string& ending : endings) {
            const std::string name = FitFileName(SanitizeFileName(place.fileTitle), ending);
            EXPECT_NE(name.find(" - S01E03"), std::string::npos) << name;
            EXPECT_NE(name, FitFileName(SanitizeFileName(next.fileTitle), ending));
            // Beside the video, its files keep its name, so media servers match them to it.
            const std::string stem = name.substr(0, name.size() - ending.size() - 1);
            // The first ending sets the stem that the others are compared with.
            if (base.empty()) base = stem;
            EXPECT_EQ(stem, base);
            EXPECT_TRUE(WriteWholeFileBytes(JoinPath(dir / place.folder, name), "x")) << name;
        }
        // OutputFileName has to arrive at the same name as sanitising and fitting by hand, or the
        // video would part from its side files.
        EXPECT_EQ(OutputFileName(place.fileTitle, "mp4"), base + ".mp4");
    }
}

// Calls WriteSeriesFiles three times on one folder, counting fetches to show when the picture is
// asked for.
TEST(LibraryLayout, SeriesFilesAreWrittenOnceAndPicturesOnlyWhenMissing) {
    test::TempDir dir;
    const std::string series = dir / "番剧 (2020)";
    int fetches = 0;
    // The length is given explicitly: four bytes and the eight of "-picture" make 12.
    const std::string jpeg("\xFF\xD8\xFF\xE0-picture", 12);
    const PictureFetcher fetch = [&](const std::string& url) -> std::optional<std::string> {
        ++fetches;
        if (url == "https://i0.test/broken") return std::string("<html>");
        return jpeg;
    };
    const ShowDescription show{"番剧", "简介", 2020, "2020-01-04", "7"};
    // A picture that cannot be used does not make the call fail, and since nothing was stored, the
    // next call tries again.
    ASSERT_TRUE(WriteSeriesFiles(series, show, "https://i0.test/broken", fetch));
    EXPECT_EQ(test::ReadFile(series + "/tvshow.nfo"), ShowNfo(show));
    EXPECT_EQ(test::ReadFile(series + "/poster.jpg"), "");  // not a picture: none written

    ASSERT_TRUE(WriteSeriesFiles(series, show, "https://i0.test/poster.jpg", fetch));
    EXPECT_EQ(test::ReadFile(series + "/poster.jpg"), jpeg);
    EXPECT_EQ(test::ReadFile(series + "/fanart.jpg"), jpeg);
    // One fetch came from each call so far, so the second one served poster and fanart together.
    EXPECT_EQ(fetches, 2);

    // Pictures are kept (a user may have chosen better ones); the description follows the site.
    test::WriteFile(series + "/poster.jpg", "mine");
    const ShowDescription later{"番剧", "新简介", 2020, "2020-01-04", "7"};
    ASSERT_TRUE(WriteSeriesFiles(series, later, "https://i0.test/poster.jpg", fetch));
    // With both pictures in place the fetcher is not asked at all, even though the description is
    // written anew.
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(test::ReadFile(series + "/poster.jpg"), "mine");
    EXPECT_EQ(test::ReadFile(series + "/tvshow.nfo"), ShowNfo(later));

    test::WriteFile(dir / "file", "x");
    // A plain file stands where the folder should be, so it cannot be created and the call reports
    // failure.
    EXPECT_FALSE(WriteSeriesFiles(dir / "file", show, "", fetch));
}

}  // namespace
}  // namespace ferrodot
