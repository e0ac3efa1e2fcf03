#include "os/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_TRUE(CreateDirectories(dir / "a/b/中文 c"));  // exists already
    EXPECT_TRUE(CreateDirectories(dir / "x//y/"));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

TEST(Paths, CreateDirectoriesFailsWhereItCannot) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "x");
    EXPECT_FALSE(CreateDirectories(dir / "f/sub"));
    EXPECT_FALSE(CreateDirectories(dir / "f"));
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(CreateDirectories(""));
}

TEST(Paths, CreateDirectoriesRelativeAndShortPaths) {
    test::TempDir dir;
    const auto old = fs::current_path();
    fs::current_path(dir.path());
    const bool nested = CreateDirectories("p/q/r");
    const bool shortName = CreateDirectories("ab");  // too short to be created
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
