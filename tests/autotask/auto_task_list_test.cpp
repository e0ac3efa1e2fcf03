/*
 * Tests the list of automatic tasks as three things that must agree: the lines of the file, the
 * rows in memory and the rows shown by the view. Each line is the Base64 of one GBK record, and
 * most tests write such lines, load them and compare all sides after a change. Loading comes
 * first, because later changes find their line by the number and id of a loaded row. The file may
 * change in between, so many cases check that a change which no longer fits leaves it alone. The
 * tests towards the end cover lists, whose records differ from those of seasons, and files the
 * program refuses to touch.
 */
#include "autotask/auto_task_list.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/logger.h"
#include "auto_task_printers.h"
#include "net/base64.h"
#include "net/list_file.h"
#include "support/log_lines.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Base64 of the GBK record texts "番剧A\r\n123\r\n0", "Second\r\n456\r\n2", "第三季\r\n789\r\n5".
const std::string kLineA = "t6y+50ENCjEyMw0KMA==";
const std::string kLineB = "U2Vjb25kDQo0NTYNCjI=";
// Index 5 lies past the three entries of the fixture's box, which makes this the record for the
// fallback of the endpoint column.
const std::string kLineC = "tdrI/by+DQo3ODkNCjU=";

// Applies each notification to its own copy of the rows. Comparing that copy with the expected
// rows shows a notification that was left out or sent for the wrong row.
class RecordingView final : public AutoTaskListView {
  public:
    void ShowAutoTaskRows(const std::vector<AutoTaskRow>& rows) override { shown = rows; }
    void AppendAutoTaskRow(const AutoTaskRow& row) override { shown.push_back(row); }
    void SetAutoTaskEndpointCell(int rowIndex, const std::string& text) override {
        // at() throws for an index outside the rows, so a wrong one fails the test instead of
        // writing elsewhere.
        shown.at(rowIndex).endpoint = text;
    }
    std::vector<AutoTaskRow> shown;
};

class AutoTaskListTest : public ::testing::Test {
  protected:
    // The body runs after all members are built, so the view exists although it is declared after
    // the list.
    AutoTaskListTest() { list.SetView(&view); }

    TempDir dir;
    SystemClock clock;
    Logger logger{clock};
    std::string path = dir / "ferrodotList.txt";
    AutoTaskList list{path, logger};
    RecordingView view;
    // Index 0 is the default entry, 1 is a.test and selected, 2 is b.test. Records with another
    // index therefore show a.test.
    EndpointBoxState box{
        {"默认接口", "http://a.test/api", "http://b.test/api"}, 1, "http://a.test/api"};
};

TEST_F(AutoTaskListTest, MissingFileGivesNoRowsAndFirstAddCreatesOneLine) {
    list.LoadAutoTaskList(box);
    EXPECT_TRUE(view.shown.empty());

    EXPECT_EQ(list.AddTaskAndRow({"番剧A", "123", 0}, "默认接口"),
              AutoTaskList::WriteResult::Written);
    // The last line has no line end; the second add has to put CR LF in front of its own line.
    EXPECT_EQ(ReadFile(path), kLineA);
    EXPECT_EQ(list.AddTaskAndRow({"Second", "456", 2}, "http://b.test/api"),
              AutoTaskList::WriteResult::Written);
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineB);

    const std::vector<AutoTaskRow> expected{{1, "番剧A", "123", "默认接口"},
                                            {2, "Second", "456", "http://b.test/api"}};
    EXPECT_EQ(view.shown, expected);
    EXPECT_EQ(list.Rows(), expected);
}

TEST_F(AutoTaskListTest, DuplicateSeasonIdIsRefusedWhateverItsEndpoint) {
    WriteFile(path, kLineA + "\r\n" + kLineB);
    list.LoadAutoTaskList(box);
    // Only the id decides: another title and another endpoint index do not make it a new task.
    EXPECT_EQ(list.AddTaskAndRow({"other title", "456", 0}, "默认接口"),
              AutoTaskList::WriteResult::Duplicate);
    EXPECT_EQ(list.WriteAutoTaskRecord("x", "123", 7), AutoTaskList::WriteResult::Duplicate);
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineB);
    EXPECT_EQ(list.RowCount(), 2u);
}

TEST_F(AutoTaskListTest, LoadSkipsEmptyRecordsAndResolvesTheEndpointColumn) {
    // Line 2 decodes to nothing; the task on line 3 points past the box (index 5).
    WriteFile(path, kLineB + "\r\n\r\n" + kLineC);
    list.LoadAutoTaskList(box);
    const std::vector<AutoTaskRow> expected{{1, "Second", "456", "http://b.test/api"},
                                            {2, "第三季", "789", "http://a.test/api"}};
    EXPECT_EQ(view.shown, expected);
    // Loading does not tidy the file; the empty line stays.
    EXPECT_EQ(ReadFile(path), kLineB + "\r\n\r\n" + kLineC);
}

TEST_F(AutoTaskListTest, ControlCharactersNeverReachTheRecord) {
    // The length is given because the title contains a zero byte. CR and LF each become a blank;
    // the other control characters, tab included, are dropped, which leaves "A  BCD".
    ASSERT_EQ(list.AddTaskAndRow({std::string("A\r\nB\x01\tC\x7f\0D", 10), "123", 0}, "默认接口"),
              AutoTaskList::WriteResult::Written);
    EXPECT_EQ(ReadFile(path), Base64Encode("A  BCD\r\n123\r\n0"));
    // The id is found again in the written record; a line break kept in the title would have moved
    // it to another place.
    EXPECT_EQ(list.AddTaskAndRow({"x", "123", 1}, "默认接口"),
              AutoTaskList::WriteResult::Duplicate);
    list.LoadAutoTaskList(box);
    EXPECT_EQ(view.shown, (std::vector<AutoTaskRow>{{1, "A  BCD", "123", "默认接口"}}));
}

TEST_F(AutoTaskListTest, BrokenRecordsAreReadAsBestTheyCanBe) {
    // Records that older builds wrote with a line break or a zero byte inside the title.
    const struct {
        // With extra line breaks, an id and index in the last two places are still recognised and
        // the parts before them are joined to the title: "A", "B", "123", "0" gives "A B" and 123.
        // In "T", "x", "y", "7" the place before the last is no number, so the first three parts
        // are taken as they stand and "y" counts as index 0. Two line breaks alone still make a
        // row with empty texts, but a record of zero bytes makes none.
        std::string record;
        // The number 0 of an empty row marks a record that must give no row at all.
        AutoTaskRow row;
    } cases[] = {
        {"A\r\nB\r\n123\r\n0", {1, "A B", "123", "默认接口"}},
        {std::string("A\0B\r\n124\r\n2", 11), {1, "AB", "124", "http://b.test/api"}},
        {"A\rB\n\r\n125\r\n1", {1, "A B ", "125", "http://a.test/api"}},
        {"T\r\nx\r\ny\r\n7", {1, "T", "x", "默认接口"}},
        {"\r\n\r\n", {1, "", "", "默认接口"}},
        {std::string("\0\0", 2), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        WriteFile(path, Base64Encode(c.record));
        list.LoadAutoTaskList(box);
        const std::vector<AutoTaskRow> expected =
            c.row.id == 0 ? std::vector<AutoTaskRow>{} : std::vector<AutoTaskRow>{c.row};
        EXPECT_EQ(view.shown, expected);
        if (c.row.id == 0) continue;
        // The broken line is rewritten in the sound form when its endpoint changes.
        EXPECT_EQ(list.ChangeRowEndpoint(0, 0, "默认接口"), AutoTaskList::ChangeResult::Changed);
        // The title is written back as it was shown, so its stray breaks are gone from the file.
        EXPECT_EQ(ReadFile(path), AutoTaskLine({c.row.title, c.row.seasonId, 0}));
    }
}

TEST(EndpointCellTextTest, OutOfRangeIndexShowsTheSelectedEntry) {
    const EndpointBoxState box{{"默认接口", "http://a.test/api"}, 1, "typed"};
    EXPECT_EQ(EndpointCellText(0, box), "默认接口");
    EXPECT_EQ(EndpointCellText(1, box), "http://a.test/api");
    // 2 is one past the end and -1 is before the start; both show entry 1, the selected one.
    EXPECT_EQ(EndpointCellText(2, box), "http://a.test/api");
    EXPECT_EQ(EndpointCellText(-1, box), "http://a.test/api");
    // Nothing is selected in this box, so the typed text is what remains to be shown.
    EXPECT_EQ(EndpointCellText(9, {{"默认接口"}, -1, "typed"}), "typed");
}

TEST_F(AutoTaskListTest, RemoveRecordDeletesOnlyThatLine) {
    WriteFile(path, kLineA + "\r\n" + kLineB + "\r\n" + kLineC);
    // Takes a line number that counts from 1.
    EXPECT_TRUE(list.RemoveAutoTaskRecord(2));
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineC);
    EXPECT_TRUE(list.RemoveAutoTaskRecord(9));
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineC);
    EXPECT_TRUE(list.RemoveAutoTaskRecord(2));
    EXPECT_TRUE(list.RemoveAutoTaskRecord(1));
    EXPECT_EQ(ReadFile(path), "");
}

#ifndef _WIN32
// File modes, owners and a child that drops root: POSIX only.
TEST_F(AutoTaskListTest, AFileThatCannotBeReadIsNeverReplaced) {
    // With mode 0200 the owner can write but not read the file. The old line cannot be carried
    // over, so a write that went ahead would lose it.
    WriteFile(path, kLineA);
    const bool asRoot = ::geteuid() == 0;  // root reads anything: the writes run as nobody
    if (asRoot) {
        // The folder changes hands too, so that the child is held back by the mode of the file
        // alone.
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ::chmod(path.c_str(), 0200);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up before the user, since afterwards the right to do so is gone.
        // _exit keeps the child from running the fixture's clean-up on the shared folder.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const bool added =
            list.WriteAutoTaskRecord("新番", "999", 0) == AutoTaskList::WriteResult::Written;
        // Both calls run before the result is formed, so a removal that goes through is seen even
        // when the add was refused.
        const bool removed = list.RemoveAutoTaskRecord(1);
        ::_exit(added || removed ? 1 : 0);
    }
    int status = 0;
    // The child must have ended before the mode is restored, or its calls could meet a readable
    // file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a write went through, 2: could not drop root";
    EXPECT_EQ(ReadFile(path), kLineA);
}
#endif

TEST_F(AutoTaskListTest, RemovingNotedTasksRenumbersTheRest) {
    WriteFile(path, kLineA + "\r\n" + kLineB + "\r\n" + kLineC);
    list.LoadAutoTaskList(box);
    list.RemoveTasksAndReload({{1, "123"}, {3, "789"}}, box);
    EXPECT_EQ(ReadFile(path), kLineB);
    const std::vector<AutoTaskRow> expected{{1, "Second", "456", "http://b.test/api"}};
    EXPECT_EQ(view.shown, expected);
}

// A row's number and season, as the window hands them back, remove exactly its own line.
TEST_F(AutoTaskListTest, AShownRowFindsItsOwnTaskAgain) {
    const std::string lines[] = {kLineA, kLineB, kLineC};
    // left[i] is the file without lines[i], in the original order.
    const std::string left[] = {kLineB + "\r\n" + kLineC, kLineA + "\r\n" + kLineC,
                                kLineA + "\r\n" + kLineB};
    for (int pick = 0; pick < 3; ++pick) {
        // Written again in every pass, because the pass before removed one of the lines.
        WriteFile(path, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2]);
        list.LoadAutoTaskList(box);
        const std::optional<AutoTaskRow> row = list.RowAt(pick);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->id, pick + 1);
        ASSERT_EQ(view.shown.size(), 3u);
        EXPECT_EQ(view.shown[static_cast<std::size_t>(pick)], *row);
        list.RemoveTasksAndReload({{row->id, row->seasonId}}, box);
        EXPECT_EQ(ReadFile(path), left[pick]) << pick;
    }
}

TEST_F(AutoTaskListTest, RemovalFindsATaskWhoseLineMovedAndSparesOthers) {
    WriteFile(path, kLineA + "\r\n" + kLineB + "\r\n" + kLineC);
    list.LoadAutoTaskList(box);
    // Someone removed line 1 after task 789 was noted at position 3; 456 is gone already.
    WriteFile(path, kLineB + "\r\n" + kLineC);
    list.RemoveTasksAndReload({{3, "789"}, {4, "999"}}, box);
    EXPECT_EQ(ReadFile(path), kLineB);
}

TEST_F(AutoTaskListTest, ChangingTheEndpointRewritesOnlyItsOwnLine) {
    WriteFile(path, kLineA + "\r\n" + kLineB + "\r\n" + kLineC);
    list.LoadAutoTaskList(box);
    // The row index counts from 0, so 1 is Second; the next argument is the new endpoint index
    // that ends its record.
    EXPECT_EQ(list.ChangeRowEndpoint(1, 0, "默认接口"), AutoTaskList::ChangeResult::Changed);
    // "Second\r\n456\r\n0"
    EXPECT_EQ(ReadFile(path), kLineA + "\r\nU2Vjb25kDQo0NTYNCjA=\r\n" + kLineC);
    EXPECT_EQ(view.shown.at(1).endpoint, "默认接口");
    EXPECT_EQ(list.RowAt(1)->endpoint, "默认接口");
    // Three rows have the indexes 0 to 2, so 3 names no row, which is told apart from a failed
    // write.
    EXPECT_EQ(list.ChangeRowEndpoint(3, 0, "默认接口"), AutoTaskList::ChangeResult::NoRow);
}

TEST_F(AutoTaskListTest, ChangeNeverTruncatesAFileThatLostTheLine) {
    WriteFile(path, kLineA + "\r\n" + kLineB + "\r\n" + kLineC);
    list.LoadAutoTaskList(box);
    struct Case {
        const char* what;
        std::string fileNow;
    } cases[] = {
        {"shorter file", kLineA},
        {"empty file", ""},
        {"another task on that line", kLineA + "\r\n" + kLineC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.fileNow);
        EXPECT_EQ(list.ChangeRowEndpoint(1, 2, "http://b.test/api"),
                  AutoTaskList::ChangeResult::WriteFailed);
        EXPECT_EQ(ReadFile(path), c.fileNow);
    }
    EXPECT_EQ(list.RowAt(1)->endpoint, "http://b.test/api");  // the loaded value, unchanged
}

TEST(AutoTaskListWriteTest, FailedWriteAddsNoRow) {
    TempDir dir;
    SystemClock clock;
    Logger logger{clock};
    // The folder does not exist, so the write fails. The row may appear only after the file has
    // it, or the user would see a task that is gone at the next start.
    AutoTaskList list{dir / "missing/ferrodotList.txt", logger};
    EXPECT_EQ(list.AddTaskAndRow({"Second", "456", 2}, "x"),
              AutoTaskList::WriteResult::WriteFailed);
    EXPECT_EQ(list.RowCount(), 0u);
}

// For a list the id field holds the list's key, and a fourth field holds the address it opens at.
const AutoTask kFolder{"我的收藏", "fav:345", 2, "https://space.bilibili.com/1/favlist?fid=345"};

TEST_F(AutoTaskListTest, AListIsKeptBehindAZeroByteThatReadersOfSeasonsAloneSkip) {
    WriteFile(path, kLineA);
    list.LoadAutoTaskList(box);
    ASSERT_EQ(list.AddTaskAndRow(kFolder, "http://b.test/api"), AutoTaskList::WriteResult::Written);
    const std::string line = AutoTaskLine(kFolder);
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + line);
    // The parts are a zero byte, the word "list", the key, the title in GBK, the address and the
    // endpoint index. The first literal is 18 bytes long and needs its length because it starts
    // with the zero byte.
    EXPECT_EQ(Base64Decode(line), std::string("\0\r\nlist\r\nfav:345\r\n", 18) +
                                      "\xce\xd2\xb5\xc4\xca\xd5\xb2\xd8" +
                                      "\r\nhttps://space.bilibili.com/1/favlist?fid=345\r\n2");

    // The plain format reads the record as empty: it is skipped and the season keeps line 1.
    const auto plain = LoadListFile(path);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].lineNumber, 1);
    // A reader that drops zero bytes and knows only seasons finds no season id in it.
    const auto dropped = LoadListFile(path, ZeroByte::Dropped);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_FALSE(IsSeasonId(AutoTaskFromRecord(dropped[1].fields).seasonId));

    list.LoadAutoTaskList(box);
    const std::vector<AutoTaskRow> expected{
        {1, "番剧A", "123", "默认接口"},
        {2, "我的收藏", "fav:345", "http://b.test/api", kFolder.listUrl}};
    EXPECT_EQ(list.Rows(), expected);
    // Title, index and address all differ, but the key is the same, so the list counts as already
    // there.
    EXPECT_EQ(list.AddTaskAndRow({"again", "fav:345", 0, "https://x.test/l"}, "默认接口"),
              AutoTaskList::WriteResult::Duplicate);
}

TEST_F(AutoTaskListTest, ANewSeasonGoesInFrontOfTheListsLeavingEveryOtherLineAsItWas) {
    // A record of a kind this build does not know stays where it is, unread.
    const std::string future = Base64Encode(std::string("\0\r\nfuture\r\nx", 13));
    const std::string folder = AutoTaskLine(kFolder);
    WriteFile(path, kLineA + "\r\n" + folder + "\r\n" + future);
    list.LoadAutoTaskList(box);
    // Three lines but two rows: the record of unknown kind is not shown.
    ASSERT_EQ(list.RowCount(), 2u);

    ASSERT_EQ(list.AddTaskAndRow({"Second", "456", 2}, "http://b.test/api"),
              AutoTaskList::WriteResult::Written);
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineB + "\r\n" + folder + "\r\n" + future);
    const std::vector<AutoTaskRow> expected{
        {1, "番剧A", "123", "默认接口"},
        {2, "Second", "456", "http://b.test/api"},
        {3, "我的收藏", "fav:345", "http://b.test/api", kFolder.listUrl}};
    EXPECT_EQ(view.shown, expected);
    EXPECT_EQ(list.Rows(), expected);

    // The list's row still names its own line: re-pointing and deleting it touch only that.
    ASSERT_EQ(list.ChangeRowEndpoint(2, 1, "http://a.test/api"),
              AutoTaskList::ChangeResult::Changed);
    // The expected line is built from the same task with only the index changed from 2 to 1.
    AutoTask moved = kFolder;
    moved.apiIndex = 1;
    EXPECT_EQ(ReadFile(path),
              kLineA + "\r\n" + kLineB + "\r\n" + AutoTaskLine(moved) + "\r\n" + future);
    // The key serves as the id here, together with the new number 3; the unknown record behind it
    // stays.
    list.RemoveTasksAndReload({{3, "fav:345"}}, box);
    EXPECT_EQ(ReadFile(path), kLineA + "\r\n" + kLineB + "\r\n" + future);
}

// No rows, one warning however often it is loaded, and neither adding nor removing a task
// touches what is there.
TEST_F(AutoTaskListTest, RefusedFileIsSaidOnceAndNeverWritten) {
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        TempDir here;
        const std::string kept = here / "ferrodotList.txt";
        test::MakeRefused(kept, kind, kMaxListFileBytes, kLineA);
        test::LogLines lines;
        // The fixture's logger outlives this pass while the recorded lines do not, so the sink is
        // taken off again at the end of the loop body.
        logger.SetSink(&lines);
        AutoTaskList refused{kept, logger};
        refused.LoadAutoTaskList(box);
        // The second load must be refused as well but may not repeat the warning.
        refused.LoadAutoTaskList(box);
        EXPECT_EQ(refused.RowCount(), 0u);
        const std::string warning =
            "WARN] 任务列表文件 " + kept + " 不是普通文件或过大，未读取也不会改写";
        const auto messages = lines.Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), warning), 1);
        EXPECT_EQ(refused.AddTaskAndRow({"番剧A", "123", 0}, "默认接口"),
                  AutoTaskList::WriteResult::WriteFailed);
        EXPECT_FALSE(refused.RemoveAutoTaskRecord(1));
        // Gives no result to check; whether it left everything alone shows only in the last check
        // of the loop.
        refused.RemoveTasksAndReload({{1, "123"}}, box);
        logger.SetSink(nullptr);
        EXPECT_TRUE(test::StillRefusedAsMade(kept, kind, kMaxListFileBytes, kLineA));
    }
}

}  // namespace
}  // namespace ferrodot
