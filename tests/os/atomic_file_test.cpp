/*
 * Checks that WriteFileAtomically either replaces a file completely or leaves the old one as it
 * was, and that RemoveStaleTemporaryFiles clears what a killed write leaves. Each test works in a
 * temporary folder of its own and mostly judges by the file's content and the number of entries
 * left there. Failures are provoked with a missing folder, a folder as target, taken permissions
 * and a file size limit. Where a test drops its user or gets killed, that happens in a forked
 * child, so the test program itself goes on.
 */
#include "os/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// Names that begin with a dot count too, so a temporary such as ".ferrodot.ini.aZ09xy" shows up in
// the number.
std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

TEST(AtomicFile, WritesNewFileAndReadsItBack) {
    test::TempDir dir;
    // The length is given because the text has a NUL in it: without the 7 the string would end
    // after "b".
    const std::string bytes("a\r\nb\0c\xff", 7);
    ASSERT_TRUE(WriteFileAtomically(dir / "f.txt", bytes));
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), bytes);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);  // no temporary file left behind
}

TEST(AtomicFile, ReplacesOldContentAndKeepsItsMode) {
    test::TempDir dir;
    // Longer than the new text, so that writing over it in place without cutting it would leave a
    // visible tail.
    test::WriteFile(dir / "f.txt", "a much longer old content");
    ::chmod((dir / "f.txt").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(dir / "f.txt", "new"));
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f.txt").c_str(), &st), 0);
    // st_mode also holds the file type, which the mask takes away before the permissions are
    // compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_TRUE(WriteFileAtomically(dir / "f.txt", ""));
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), "");
}

TEST(AtomicFile, LargeContentSurvivesRoundTrip) {
    test::TempDir dir;
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, which fits no power of two: a block 4096 bytes further
    // on starts 80 steps later in it. Blocks lost or swapped on the way therefore change the
    // content.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    ASSERT_TRUE(WriteFileAtomically(dir / "big", big));
    EXPECT_EQ(ReadWholeFile(dir / "big"), big);
}

TEST(AtomicFile, MissingFolderFails) {
    test::TempDir dir;
    EXPECT_FALSE(WriteFileAtomically(dir / "no/such/f.txt", "x"));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(AtomicFile, TargetThatIsAFolderFailsAndStaysAFolder) {
    test::TempDir dir;
    fs::create_directory(dir / "sub");
    EXPECT_FALSE(WriteFileAtomically(dir / "sub", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Root writes anywhere, so under root the write runs in a child that has dropped to "nobody".
TEST(AtomicFile, ReadOnlyFolderKeepsOldFile) {
    test::TempDir dir;
    test::WriteFile(dir / "f.txt", "old");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // The folder gets the child's user as its owner, so that the owner bits set below are the
        // ones that apply to the child.
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    }
    // Without the write bit no entry can be made, renamed or removed in the folder, though f.txt
    // itself could still be opened.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. The
        // child leaves through _exit so that it runs no destructors or exit handlers of the test
        // program.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(WriteFileAtomically(dir / "f.txt", "new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Given back before the checks, so that the folder can be listed and cleared whatever they
    // find.
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: could not drop root";
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// A file-size limit makes the write fail halfway, as a full disk would, even for root.
TEST(AtomicFile, FailedWriteHalfwayKeepsOldFileAndLeavesNoTemporary) {
    if (!test::kFileSizeLimitWorks) GTEST_SKIP() << "no per-process file size limit here";
    test::TempDir dir;
    test::WriteFile(dir / "f.txt", "old");
    bool written = true;
    {
        // The limit lives only in this block, so the checks below run without it. Of the 100000
        // bytes at most 4096 fit.
        test::FileSizeLimit limit(4096);
        written = WriteFileAtomically(dir / "f.txt", std::string(100000, 'x'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Sets a file's times two minutes back, as a temporary file left by an earlier start has them.
void MakeOld(const std::string& path) {
    // 120 seconds back, for both the access and the modification time.
    const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    // AT_SYMLINK_NOFOLLOW changes the times of a link itself, not those of the file it points to.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(AtomicFile, AWriteKilledMidWayLeavesATemporaryThatTheCleanUpRemoves) {
    test::TempDir dir;
    test::WriteFile(dir / "f.txt", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past the limit kills the process, as kill -9 would during the write.
        struct rlimit limit {
            4096, 4096
        };
        // An ignored or handled SIGXFSZ would make the write return an error instead of ending the
        // process, and an ignored one is inherited across fork.
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)WriteFileAtomically(dir / "f.txt", std::string(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the signal ended the child; had the write returned, the child would have exited
    // with 0.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The old f.txt and the unfinished temporary.
    ASSERT_EQ(EntriesIn(dir.path()), 2u);

    EXPECT_EQ(RemoveStaleTemporaryFiles(dir / "f.txt"), 0) << "a fresh one may be a write going on";
    // f.txt is made old as well, so its survival shows that age alone is no reason to remove a
    // file.
    for (const auto& entry : fs::directory_iterator(dir.path())) MakeOld(entry.path());
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir / "f.txt"), 1);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), "old");
}

TEST(AtomicFile, CleanUpTouchesOnlyOurOwnTemporaryNames) {
    test::TempDir dir;
    enum Kind { File, Folder, Link };
    // Only a dot, the target's name, another dot and exactly six letters or digits count as ours:
    // "aZ09xy" matches, five or seven characters or a "-" do not. "Folder" and "LinkXY" have six
    // letters, so just their kind keeps them.
    const struct {
        const char* name;
        Kind kind;
        bool removed;
    } cases[] = {
        {".ferrodot.ini.aZ09xy", File, true},    {".ferrodot.ini.aZ09x", File, false},
        {".ferrodot.ini.aZ09xyz", File, false},  {".ferrodot.ini.aZ-9xy", File, false},
        {"ferrodot.ini.aZ09xy", File, false},    {".ferrodot.ini.bak", File, false},
        {".other.ini.aZ09xy", File, false},      {"ferrodot.ini", File, false},
        {".ferrodot.ini.Folder", Folder, false}, {".ferrodot.ini.LinkXY", Link, false},
    };
    test::WriteFile(dir / "target", "kept");
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.kind == File) test::WriteFile(path, "x");
        if (c.kind == Folder) fs::create_directory(path);
        if (c.kind == Link) fs::create_symlink(dir / "target", path);
        // Every entry is old, so none is spared for being fresh.
        MakeOld(path);
    }
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir / "ferrodot.ini"), 1);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
    EXPECT_EQ(ReadWholeFile(dir / "target"), "kept");
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir / "missing/ferrodot.ini"), 0);
}

TEST(AtomicFile, ReadingMissingFileOrFolderGivesEmpty) {
    test::TempDir dir;
    EXPECT_EQ(ReadWholeFile(dir / "missing"), "");
    // Empty text therefore does not tell a missing file, a folder and an empty file apart.
    EXPECT_EQ(ReadWholeFile(dir.path()), "");
}

}  // namespace
}  // namespace ferrodot
