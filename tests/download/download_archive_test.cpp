/*
 * Checks the record of finished downloads, which is kept in two text files: one for downloads in
 * general and one for what was fetched for a list such as fav:345. Finished adds an item, the
 * query methods answer from what is known so far, and Forget takes an item out of the first record
 * alone. Several tests open a second DownloadArchive on the same paths, which shows what reached
 * the disk and not just memory. The last test covers ArchiveLine and ParseArchiveLine, which turn
 * an item into a line and back.
 */
#include "download/download_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/clock.h"
#include "app/logger.h"
#include "os/atomic_file.h"
#include "support/log_lines.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

class DownloadArchiveTest : public ::testing::Test {
  protected:
    // Reads the file anew at each call. The tests count on empty text when nothing was written.
    std::string ArchiveText() const { return ReadWholeFile(dir / kArchiveFileName); }

    test::TempDir dir;
    std::string archivePath = dir / kArchiveFileName;
    std::string listsPath = dir / kListArchiveFileName;
};

TEST_F(DownloadArchiveTest, KeepsFinishedPartsAcrossStartsAndKnowsAVideoOnlyWhenEveryPartIsIn) {
    {
        DownloadArchive archive(archivePath, listsPath);
        // The fields follow the file's header line: CID, AVID, PARTS, LIST. Video 11 has 2 parts,
        // so 201 alone does not make it archived; 202 completes it.
        archive.Finished({"201", "11", 2, ""}, true);
        EXPECT_TRUE(archive.Archived("201"));
        EXPECT_FALSE(archive.VideoArchived("11"));
        archive.Finished({"202", "11", 2, "fav:345"}, true);
        EXPECT_TRUE(archive.VideoArchived("11"));
        // Part 201 was finished without a list, so fav:345 holds one of the 2 parts and the video
        // does not count as fetched for it.
        EXPECT_FALSE(archive.VideoFetchedForList("fav:345", "11"));
        EXPECT_TRUE(archive.FetchedForList("fav:345", "202"));
        EXPECT_FALSE(archive.FetchedForList("fav:999", "202"));
    }
    EXPECT_EQ(ArchiveText(),
              "# ferrodot download records: CID AVID PARTS LIST\n201 11 2 -\n202 11 2 fav:345\n");
    DownloadArchive later(archivePath, listsPath);
    EXPECT_TRUE(later.Archived("202"));
    EXPECT_TRUE(later.VideoArchived("11"));
    EXPECT_TRUE(later.FetchedForList("fav:345", "202"));
    EXPECT_FALSE(later.Archived("203"));
}

TEST_F(DownloadArchiveTest, WithTheRecordOffOnlyTheListsRecordGrows) {
    DownloadArchive archive(archivePath, listsPath);
    // With false the item stays out of the download record, but its list key still puts it in the
    // list record. Video 12 has 1 part, so this item completes it for up:7.
    archive.Finished({"301", "12", 1, "up:7"}, false);
    archive.Finished({"302", "13", 1, ""}, false);
    EXPECT_FALSE(archive.Archived("301"));
    EXPECT_TRUE(archive.VideoFetchedForList("up:7", "12"));
    EXPECT_EQ(ArchiveText(), "");
}

TEST_F(DownloadArchiveTest, ForgettingAPartLetsItBeDownloadedAgainButNotByItsList) {
    DownloadArchive archive(archivePath, listsPath);
    archive.Finished({"201", "11", 2, "fav:345"}, true);
    archive.Finished({"202", "11", 2, "fav:345"}, true);
    ASSERT_TRUE(archive.Forget("201"));
    EXPECT_FALSE(archive.Archived("201"));
    EXPECT_FALSE(archive.VideoArchived("11"));
    // The list record keeps 201, so going through the list again does not fetch the forgotten
    // part.
    EXPECT_TRUE(archive.FetchedForList("fav:345", "201"));
    EXPECT_EQ(ArchiveText(),
              "# ferrodot download records: CID AVID PARTS LIST\n202 11 2 fav:345\n");
    EXPECT_FALSE(DownloadArchive(archivePath, listsPath).Archived("201"));
    EXPECT_TRUE(archive.Forget("999"));  // nothing to forget
}

TEST_F(DownloadArchiveTest, ALineCutShortOrForeignIsPassedOverAndSwallowsNothing) {
    // Of these records 101 alone is whole: 102 has a part count that is not a number, 103 has a
    // field too many, and 104 stops after two fields without a line end.
    ASSERT_TRUE(WriteFileAtomically(
        archivePath, "# note\n101 1 1 -\nnot a record\n102 2 x -\n103 3 1 - extra\n104 4"));
    DownloadArchive archive(archivePath, listsPath);
    EXPECT_TRUE(archive.Archived("101"));
    for (const char* cid : {"102", "103", "104"}) EXPECT_FALSE(archive.Archived(cid)) << cid;
    archive.Finished({"105", "5", 1, ""}, true);
    // The file ended in the middle of 104's line. Were 105 written straight after it, the two
    // would run together and a new archive would not find 105.
    EXPECT_TRUE(DownloadArchive(archivePath, listsPath).Archived("105"));
    // Ids that are not numbers never reach the file.
    archive.Finished({"1 06", "6", 1, ""}, true);
    archive.Finished({"107", "7", 1, "a key"}, true);
    EXPECT_EQ(ArchiveText().find("06"), std::string::npos);
    EXPECT_EQ(ArchiveText().find("107"), std::string::npos);
}

// Nothing is read from it (a link's target neither), it is said once, and neither a finished
// task nor a forgotten one writes it; what finished is still known until the program ends.
TEST_F(DownloadArchiveTest, ARefusedRecordIsSaidOnceAndNeverWritten) {
    const std::string record = "201 11 1 fav:1\n";
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        test::TempDir here;
        const std::string kept = here / kArchiveFileName;
        const std::string keptLists = here / kListArchiveFileName;
        test::MakeRefused(kept, kind, kMaxArchiveFileBytes, record);
        test::MakeRefused(keptLists, kind, kMaxArchiveFileBytes, record);
        SystemClock clock;
        Logger logger{clock};
        test::LogLines lines;
        logger.SetSink(&lines);
        {
            // The inner scope ends the archive before the files are compared, so a write made
            // while it closes would be noticed too.
            DownloadArchive archive(kept, keptLists, &logger);
            EXPECT_FALSE(archive.Archived("201"));
            EXPECT_FALSE(archive.FetchedForList("fav:1", "201"));
            archive.Finished({"202", "12", 1, "fav:1"}, true);
            EXPECT_TRUE(archive.Archived("202"));
            EXPECT_TRUE(archive.FetchedForList("fav:1", "202"));
            // False tells the caller that the record file could not be rewritten. An id that is
            // merely unknown gives true, as the test of Forget shows.
            EXPECT_FALSE(archive.Forget("202"));
        }
        // The sink is declared after the logger and so is destroyed first; the logger must not be
        // left with a pointer to it.
        logger.SetSink(nullptr);
        for (const std::string& path : {kept, keptLists}) {
            const std::string warning =
                "WARN] 下载记录文件 " + path + " 不是普通文件或过大，未读取也不会改写";
            const auto messages = lines.Messages();
            EXPECT_EQ(std::count(messages.begin(), messages.end(), warning), 1) << path;
            EXPECT_TRUE(test::StillRefusedAsMade(path, kind, kMaxArchiveFileBytes, record));
        }
    }
}

TEST_F(DownloadArchiveTest, RecordsAreReadLineByLineWhateverTheirLineEnds) {
    ASSERT_TRUE(
        WriteFileAtomically(archivePath, "101 1 2 -\r\n\t102  1 2 -\n\n#103 3 1 -\n104 4 1 -"));
    DownloadArchive archive(archivePath, listsPath);
    // Video 1 has 2 parts, so this holds only if both lines were read: 101, which ends in \r\n,
    // and 102, which has a leading tab and two spaces between fields.
    EXPECT_TRUE(archive.VideoArchived("1"));
    EXPECT_FALSE(archive.Archived("103"));
    EXPECT_TRUE(archive.Archived("104"));
    // The cut line is ended before the next one is written.
    archive.Finished({"105", "5", 1, ""}, true);
    EXPECT_EQ(ArchiveText(), "101 1 2 -\r\n\t102  1 2 -\n\n#103 3 1 -\n104 4 1 -\n105 5 1 -\n");
}

TEST(ArchiveLine, ReadsBackWhatItWrites) {
    // The id 18446744073709551615 has 20 digits and is taken, while the one of 21 digits below is
    // refused. The list key -x begins with the sign that stands for no list and must still come
    // back whole.
    const DownloadedItem items[] = {
        {"1", "2", 3, "fav:4"}, {"5", "", 0, ""}, {"18446744073709551615", "7", 1234567, "-x"}};
    for (const DownloadedItem& item : items) {
        const auto read = ParseArchiveLine(ArchiveLine(item));
        ASSERT_TRUE(read.has_value()) << ArchiveLine(item);
        DownloadedItem expected = item;
        if (expected.parts > 999999) expected.parts = 0;  // a count that long is no count
        EXPECT_EQ(*read, expected);
    }
    for (const char* line : {"", "# 1 2 3 -", "1 2 3", "1 2 3 - x", "a 2 3 -", "1 b 3 -",
                             "1 2 -3 -", "123456789012345678901 2 3 -"})
        EXPECT_FALSE(ParseArchiveLine(line).has_value()) << line;
}

}  // namespace
}  // namespace ferrodot
