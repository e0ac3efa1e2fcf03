/*
 * Checks the path helpers against real files, folders and links made in a temporary folder. Most
 * tests are tables of a path and the expected answer, covering missing things, links, dots,
 * trailing slashes and the empty path. The helpers answer with a plain value, so a path that
 * cannot be looked up gives false or an empty text, not an error.
 */
#include "os/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// The folder tree has a link out of "save", a link that stays in it, and a sibling "save2" that
// shares the first letters. Comparing the paths as plain text would get each of these wrong in
// some case: "save/out/x" begins with "save/" but lies in "elsewhere".
TEST(Paths, InsideAFolderAfterDotsAndLinksAreResolved) {
    test::TempDir dir;
    const std::string save = dir / "save";
    fs::create_directories(dir / "save/作品");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "save2");
    fs::create_directory_symlink(dir / "elsewhere", dir / "save/out");
    fs::create_directory_symlink(dir / "save/作品", dir / "save/in");
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {save, true},
        {save + "/", true},
        {save + "/作品/1.video.m4s", true},
        {save + "/新/还没有/1.srt", true},  // not made yet
        {save + "/in/1.srt", true},         // a link that stays inside
        {save + "/作品/../作品/x", true},
        {save + "/../elsewhere", false},
        {save + "/作品/../../elsewhere/x", false},
        {save + "/out/x", false},  // a link that leads out
        {dir / "save2/x", false},  // a name that only begins like the folder
        {"/etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(c.path, save), c.inside) << c.path;
    // An entry: a link inside is itself inside, wherever it points.
    EXPECT_FALSE(IsInsideFolder(save + "/out", save));
    // Here the parent is resolved but the last part is not: "save/out" has the parent "save" and
    // counts as inside, while the parent of "save/out/x" is "elsewhere".
    EXPECT_TRUE(IsEntryInsideFolder(save + "/out", save));
    EXPECT_FALSE(IsEntryInsideFolder(save + "/out/x", save));
    // A last part of ".." names no entry of its own, so it is turned down although it leads back
    // to "save".
    EXPECT_FALSE(IsEntryInsideFolder(save + "/作品/..", save));
    EXPECT_FALSE(IsEntryInsideFolder(save + "/../x", save));
    EXPECT_TRUE(IsInsideFolder(save + "/作品", save + "/"));
    // An empty folder name holds nothing; it does not stand for the current folder or the root.
    EXPECT_FALSE(IsInsideFolder(save + "/作品", ""));
}

TEST(Paths, FilesAndFoldersAreTellApart) {
    test::TempDir dir;
    test::WriteFile(dir / "f.txt", "x");
    fs::create_directory(dir / "中文 folder");
    fs::create_symlink(dir / "f.txt", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    struct Case {
        std::string path;
        bool file;
        bool folder;
        bool entry;  // anything there, not following a link
    };
    // "f.txt/x" uses a file as if it were a folder, which gives false three times like any missing
    // path.
    const Case cases[] = {
        {dir / "f.txt", true, false, true},
        {dir / "中文 folder", false, true, true},
        {dir / "中文 folder/", false, true, true},
        {dir / "missing", false, false, false},
        {dir / "f.txt/x", false, false, false},
        {dir / "link", true, false, true},
        {dir / "dangling", false, false, true},  // a link to nothing is still there
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(c.path), c.folder) << c.path;
        EXPECT_EQ(EntryExists(c.path), c.entry) << c.path;
    }
}

TEST(Paths, CreateDirectoriesMakesEveryMissingParent) {
    test::TempDir dir;
    EXPECT_TRUE(CreateDirectories(dir / "a/b/中文 c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/中文 c"));
    // True means that the folder is there afterwards, not that this call made it.
    EXPECT_TRUE(CreateDirectories(dir / "a/b/中文 c"));  // exists already
    EXPECT_TRUE(CreateDirectories(dir / "x//y/"));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

TEST(Paths, CreateDirectoriesFailsWhereItCannot) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "x");
    EXPECT_FALSE(CreateDirectories(dir / "f/sub"));
    // The name is taken by a file: that is a failure, and the file stays.
    EXPECT_FALSE(CreateDirectories(dir / "f"));
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(CreateDirectories(""));
}

TEST(Paths, CreateDirectoriesRelativeAndShortPaths) {
    test::TempDir dir;
    // The current folder belongs to the whole process, so the results are kept in variables and
    // checked only after it has been set back.
    const auto old = fs::current_path();
    fs::current_path(dir.path());
    const bool nested = CreateDirectories("p/q/r");
    const bool shortName = CreateDirectories("ab");  // too short to be created
    // As short as "ab", but already there: the length matters only when a folder would have to be
    // made.
    fs::create_directory("cd");
    const bool shortExisting = CreateDirectories("cd");
    fs::current_path(old);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(fs::is_directory(dir / "p/q/r"));
    EXPECT_FALSE(shortName);
    EXPECT_FALSE(fs::exists(dir / "ab"));
    EXPECT_TRUE(shortExisting);
}

TEST(Paths, DirectoryOf) {
    test::TempDir dir;
    fs::create_directory(dir / "sub");
    struct Case {
        std::string path;
        std::string expected;
    };
    // The result keeps its final slash, so a file name can be put right behind it:
    // "/no/such/b.txt" gives "/no/such/". An existing folder comes back unchanged, without a slash
    // added, and a bare name gives an empty text.
    const Case cases[] = {
        {"/no/such/b.txt", "/no/such/"},
        {"/no/such/", "/no/such/"},
        {"b.txt", ""},
        {"", ""},
        {"/b.txt", "/"},
        {dir / "sub", dir / "sub"},  // an existing folder is its own folder
        {dir / "sub/new.mp4", dir / "sub/"},
    };
    for (const auto& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace ferrodot
