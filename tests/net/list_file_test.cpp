/*
 * Checks a list kept in a text file, one record per line. A record's fields are joined with CR LF,
 * converted from UTF-8 to GBK and Base64 encoded, which keeps the inner breaks apart from those
 * between lines. Records are addressed by line number from 1, and the editing calls return false
 * when they change nothing. The later tests cover failed writes, refused files and the size limit,
 * where the old content must survive.
 */
#include "net/list_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "net/base64.h"
#include "support/file_size_limit.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// The file's records as (line number, fields) for compact comparisons.
std::vector<std::pair<long long, Record>> Load(const std::string& path) {
    std::vector<std::pair<long long, Record>> out;
    for (auto& entry : LoadListFile(path)) out.emplace_back(entry.lineNumber, entry.fields);
    return out;
}

using Loaded = std::vector<std::pair<long long, Record>>;

// The expected bytes pin down the whole chain of field joining, GBK conversion and Base64, while
// Load checks that it reverses.
TEST(ListFile, MissingFileHoldsNoRecordsAndFirstAppendCreatesIt) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    EXPECT_TRUE(LoadListFile(path).empty());
    ASSERT_TRUE(AppendRecord(path, {"番剧", "12345", "0"}));
    // GBK record text inside standard Base64, no line break after the only line.
    EXPECT_EQ(test::ReadFile(path), Base64Encode("\xB7\xAC\xBE\xE7\r\n12345\r\n0"));
    EXPECT_EQ(Load(path), (Loaded{{1, {"番剧", "12345", "0"}}}));
}

TEST(ListFile, AppendReplaceDeleteKeepTheLineFormat) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    ASSERT_TRUE(AppendRecord(path, {"a", "1"}));
    ASSERT_TRUE(AppendRecord(path, {"b", "2"}));
    ASSERT_TRUE(AppendRecord(path, {"c", "3"}));
    const std::string a = Base64Encode("a\r\n1");
    const std::string b = Base64Encode("b\r\n2");
    const std::string c = Base64Encode("c\r\n3");
    EXPECT_EQ(test::ReadFile(path), a + "\r\n" + b + "\r\n" + c);

    // The new text is longer than the old, yet its neighbours must stay byte for byte the same.
    ASSERT_TRUE(ReplaceRecord(path, 2, {"中文", "22"}));
    EXPECT_EQ(test::ReadFile(path),
              a + "\r\n" + Base64Encode("\xD6\xD0\xCE\xC4\r\n22") + "\r\n" + c);
    EXPECT_EQ(Load(path), (Loaded{{1, {"a", "1"}}, {2, {"中文", "22"}}, {3, {"c", "3"}}}));

    ASSERT_TRUE(DeleteRecord(path, 1));
    EXPECT_EQ(Load(path), (Loaded{{1, {"中文", "22"}}, {2, {"c", "3"}}}));
    // Deleting from the back keeps the remaining number valid. The last delete leaves an empty
    // file, not a missing one.
    ASSERT_TRUE(DeleteRecord(path, 2));
    ASSERT_TRUE(DeleteRecord(path, 1));
    EXPECT_EQ(test::ReadFile(path), "");
    EXPECT_TRUE(LoadListFile(path).empty());
}

TEST(ListFile, NoSuchLineChangesNothingAndReportsIt) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    ASSERT_TRUE(AppendRecord(path, {"a"}));
    const std::string before = test::ReadFile(path);
    // With one record in the file these are the values just below and above the valid range, plus
    // a negative one.
    for (const long long n : {0LL, 2LL, -1LL}) {
        EXPECT_FALSE(ReplaceRecord(path, n, {"x"})) << n;
        EXPECT_FALSE(DeleteRecord(path, n)) << n;
    }
    EXPECT_EQ(test::ReadFile(path), before);
    EXPECT_FALSE(DeleteRecord(dir / "missing.txt", 1));
    // A failed delete must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));
}

TEST(ListFile, EmptyRecordsAreSkippedButKeepTheirLineNumbers) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    // Line 2 is empty, line 3 decodes to a zero byte only, line 5 ends the file with CR LF.
    test::WriteFile(path, Base64Encode("one") + "\r\n\r\nAA==\r\n" + Base64Encode("four\r\nx") +
                              "\r\n" + Base64Encode("five") + "\r\n");
    // Records 4 and 5 keep their real line numbers, so a number taken from this list can be passed
    // straight to ReplaceRecord or DeleteRecord.
    EXPECT_EQ(Load(path), (Loaded{{1, {"one"}}, {4, {"four", "x"}}, {5, {"five"}}}));
}

TEST(ListFile, FieldShapes) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    ASSERT_TRUE(AppendRecord(path, {"https://x.invalid/api", ""}));  // address followed by CR LF
    ASSERT_TRUE(AppendRecord(path, {"a", "", "c"}));
    ASSERT_TRUE(AppendRecord(path, {"😀 x"}));  // outside GBK
    const std::string text = test::ReadFile(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), Base64Encode("https://x.invalid/api\r\n"));
    const auto entries = LoadListFile(path);
    ASSERT_EQ(entries.size(), 3u);
    // The empty last field is written as a trailing CR LF but does not come back on loading,
    // whereas the empty middle field of the next record does.
    EXPECT_EQ(entries[0].fields, (Record{"https://x.invalid/api"}));
    EXPECT_EQ(entries[1].fields, (Record{"a", "", "c"}));
    EXPECT_EQ(entries[2].fields, (Record{"? x"}));
    // FieldOf counts from 1 and gives "" for 0 or a number past the end, so callers can ask for
    // optional fields without checking the size.
    EXPECT_EQ(FieldOf(entries[1].fields, 3), "c");
    EXPECT_EQ(FieldOf(entries[0].fields, 2), "");
    EXPECT_EQ(FieldOf(entries[0].fields, 0), "");
}

TEST(ListFile, FailedWriteKeepsTheOldFile) {
    if (!test::kFileSizeLimitWorks) GTEST_SKIP() << "no per-process file size limit here";
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    // 200 bytes make 268 Base64 characters, so 20 lines with 19 breaks come to 5398 bytes, well
    // above the limit set below.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(AppendRecord(path, {std::string(200, 'r')}));
    const std::string before = test::ReadFile(path);
    ASSERT_GT(before.size(), 4096u);
    {
        // Even the delete fails under this limit, as the 19 remaining lines still need 5128 bytes.
        // The block ends before the file is read back.
        test::FileSizeLimit limit(4096);
        EXPECT_FALSE(AppendRecord(path, {"new"}));
        EXPECT_FALSE(ReplaceRecord(path, 1, {"new"}));
        EXPECT_FALSE(DeleteRecord(path, 1));
    }
    EXPECT_EQ(test::ReadFile(path), before);
    // One directory entry means that no partly written helper file was left beside the list.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// If a list that cannot be read were taken for an empty one, an append would replace it with a
// single record.
TEST(ListFile, UnreadableFileIsNeverOverwritten) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    fs::create_directory(path);  // cannot be read as a file
    EXPECT_FALSE(AppendRecord(path, {"a"}));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(LoadListFile(path).empty());
    // Append creates a missing file but not missing folders.
    EXPECT_FALSE(AppendRecord(dir / "no/such/list.txt", {"a"}));
}

// Read as no records, said as refused, and every write leaves it as it is: a link's target
// is never copied in, a FIFO never holds the read up.
TEST(ListFile, RefusedFileIsNeitherReadNorWritten) {
    const std::string line = Base64Encode("a\r\n1");
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        test::TempDir dir;
        const std::string path = dir / "list.txt";
        test::MakeRefused(path, kind, kMaxListFileBytes, line);
        // The state matters because empty entries alone would look the same as a list with no
        // records.
        const ListFileContents contents = ReadListFile(path);
        EXPECT_EQ(contents.state, OwnFileState::Refused);
        EXPECT_TRUE(contents.entries.empty());
        EXPECT_FALSE(AppendRecord(path, {"new"}));
        EXPECT_FALSE(InsertLine(path, 1, line));
        EXPECT_FALSE(ReplaceRecord(path, 1, {"new"}));
        EXPECT_FALSE(DeleteRecord(path, 1));
        EXPECT_TRUE(test::StillRefusedAsMade(path, kind, kMaxListFileBytes, line));
    }
}

TEST(ListFile, IsNeverWrittenLargerThanItMayBeRead) {
    test::TempDir dir;
    const std::string path = dir / "list.txt";
    // Four bytes are free, which the new line alone would fill exactly. The CR LF before it takes
    // the total two bytes over the limit, so the append must fail.
    const std::string nearlyFull(kMaxListFileBytes - 4, 'A');
    test::WriteFile(path, nearlyFull);
    EXPECT_EQ(ReadListFile(path).state, OwnFileState::Read);
    EXPECT_FALSE(AppendLine(path, "AAAA"));
    EXPECT_EQ(test::ReadFile(path), nearlyFull);
}

}  // namespace
}  // namespace ferrodot
