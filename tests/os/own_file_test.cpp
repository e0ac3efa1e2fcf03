/*
 * Checks the readers and the appender for the program's own files, which accept a regular file up
 * to a size limit and refuse other things. Reading ends in one of the states Read, Missing,
 * Refused or Unreadable, and the tests bring about each of them. The same files go through
 * ReadOwnFile, TryReadOwnFile and the line reader, so that the three agree on what is refused.
 * Appending is held to the same limit as reading.
 */
#include "os/own_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "support/refused_files.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLimit = 1024;

// Returns the lines and hands the reader's state back through the reference. Each line is copied
// into a string, so none depends on a view after its callback.
std::vector<std::string> LinesOf(const std::string& path, OwnFileState& state,
                                 std::size_t limit = kLimit) {
    std::vector<std::string> lines;
    state = ReadOwnFileLines(path, limit,
                             [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(OwnFile, ReadsRegularFileWithinItsLimit) {
    test::TempDir dir;
    const std::string bytes("a\r\nb\0c\xff", 7);
    test::WriteFile(dir / "f", bytes);
    const OwnFileText file = ReadOwnFile(dir / "f", kLimit);
    EXPECT_EQ(file.state, OwnFileState::Read);
    EXPECT_EQ(file.text, bytes);
    EXPECT_EQ(TryReadOwnFile(dir / "f", kLimit), bytes);

    // The limit itself is still allowed: 1024 bytes are read whole.
    test::WriteFile(dir / "exact", std::string(kLimit, 'x'));
    EXPECT_EQ(ReadOwnFile(dir / "exact", kLimit).text.size(), kLimit);
}

TEST(OwnFile, MissingFileIsEmpty) {
    test::TempDir dir;
    const OwnFileText file = ReadOwnFile(dir / "missing", kLimit);
    EXPECT_EQ(file.state, OwnFileState::Missing);
    EXPECT_EQ(file.text, "");
    // A missing file counts as empty text here, while a refused one gives nullopt, so a caller can
    // start afresh in the first case and stop in the second.
    EXPECT_EQ(TryReadOwnFile(dir / "missing", kLimit), "");
}

// Each returns at once (a FIFO without a writer would otherwise hold the read for ever) and
// leaves the thing as it was.
TEST(OwnFile, RefusesEverythingButARegularFileWithinItsLimit) {
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        test::TempDir dir;
        const std::string path = dir / "kept";
        test::MakeRefused(path, kind, kLimit);

        const OwnFileText file = ReadOwnFile(path, kLimit);
        EXPECT_EQ(file.state, OwnFileState::Refused);
        EXPECT_EQ(file.text, "");
        EXPECT_EQ(TryReadOwnFile(path, kLimit), std::nullopt);
        // Starts with a value other than the expected one, so that a state never set would be
        // noticed.
        OwnFileState state = OwnFileState::Read;
        EXPECT_TRUE(LinesOf(path, state).empty());
        EXPECT_EQ(state, OwnFileState::Refused);
        EXPECT_FALSE(AppendToOwnFile(path, kLimit, [](std::optional<char>) { return "new\n"; }));
        EXPECT_TRUE(test::StillRefusedAsMade(path, kind, kLimit));
    }
}

#ifndef _WIN32
// Windows has no owner bits to take away (only a read-only attribute).
TEST(OwnFile, FileWithoutPermissionIsUnreadable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TempDir dir;
    test::WriteFile(dir / "f", "secret");
    fs::permissions(dir / "f", fs::perms::none);
    // Told apart from Refused: this is a regular file within its limit that just cannot be opened.
    EXPECT_EQ(ReadOwnFile(dir / "f", kLimit).state, OwnFileState::Unreadable);
}
#endif

TEST(OwnFile, StreamsLinesWithoutTheirBreaks) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"\n\nx\r\n", {"", "", "x\r"}},
        {std::string(100000, 'y') + "\nz", {std::string(100000, 'y'), "z"}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::WriteFile(dir / "f", c.text);
        OwnFileState state = OwnFileState::Missing;
        // The limit is raised to 1 MiB because the case with 100000 characters in one line is far
        // above kLimit. The message shows only the first 20 characters of a text.
        EXPECT_EQ(LinesOf(dir / "f", state, 1 << 20), c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(state, OwnFileState::Read);
    }
}

TEST(OwnFile, AppendsToFileAndTellsItsLastByte) {
    test::TempDir dir;
    std::vector<std::optional<char>> seen;
    // Records the last byte the appender reports, then adds one "x" per call.
    const auto append = [&seen](std::optional<char> last) {
        seen.push_back(last);
        return std::string("x");
    };
    EXPECT_TRUE(AppendToOwnFile(dir / "f", 2, append));
    EXPECT_TRUE(AppendToOwnFile(dir / "f", 2, append));
    EXPECT_EQ(test::ReadFile(dir / "f"), "xx");
    // The first call found no file and so no last byte; the second saw the "x" that the first had
    // written. With a limit of 2 the file is now full.
    EXPECT_EQ(seen, (std::vector<std::optional<char>>{std::nullopt, 'x'}));
    // Never past the limit, so that the file can always be read back.
    EXPECT_FALSE(AppendToOwnFile(dir / "f", 2, append));
    EXPECT_EQ(test::ReadFile(dir / "f"), "xx");
}

}  // namespace
}  // namespace ferrodot
