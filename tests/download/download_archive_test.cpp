#include "download/download_archive.h"

#include <gtest/gtest.h>

#include "os/atomic_file.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

class DownloadArchiveTest : public ::testing::Test {
  protected:
    std::string ArchiveText() const { return ReadWholeFile(dir / kArchiveFileName); }

    test::TempDir dir;
    std::string archivePath = dir / kArchiveFileName;
    std::string listsPath = dir / kListArchiveFileName;
};

TEST_F(DownloadArchiveTest, KeepsFinishedPartsAcrossStartsAndKnowsAVideoOnlyWhenEveryPartIsIn) {
    {
        DownloadArchive archive(archivePath, listsPath);
        archive.Finished({"201", "11", 2, ""}, true);
        EXPECT_TRUE(archive.Archived("201"));
        EXPECT_FALSE(archive.VideoArchived("11"));
        archive.Finished({"202", "11", 2, "fav:345"}, true);
        EXPECT_TRUE(archive.VideoArchived("11"));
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
    EXPECT_TRUE(archive.FetchedForList("fav:345", "201"));
    EXPECT_EQ(ArchiveText(),
              "# ferrodot download records: CID AVID PARTS LIST\n202 11 2 fav:345\n");
    EXPECT_FALSE(DownloadArchive(archivePath, listsPath).Archived("201"));
    EXPECT_TRUE(archive.Forget("999"));  // nothing to forget
}

TEST_F(DownloadArchiveTest, ALineCutShortOrForeignIsPassedOverAndSwallowsNothing) {
    ASSERT_TRUE(WriteFileAtomically(
        archivePath, "# note\n101 1 1 -\nnot a record\n102 2 x -\n103 3 1 - extra\n104 4"));
    DownloadArchive archive(archivePath, listsPath);
    EXPECT_TRUE(archive.Archived("101"));
    for (const char* cid : {"102", "103", "104"}) EXPECT_FALSE(archive.Archived(cid)) << cid;
    archive.Finished({"105", "5", 1, ""}, true);
    EXPECT_TRUE(DownloadArchive(archivePath, listsPath).Archived("105"));
    // Ids that are not numbers never reach the file.
    archive.Finished({"1 06", "6", 1, ""}, true);
    archive.Finished({"107", "7", 1, "a key"}, true);
    EXPECT_EQ(ArchiveText().find("06"), std::string::npos);
    EXPECT_EQ(ArchiveText().find("107"), std::string::npos);
}

}  // namespace
}  // namespace ferrodot
