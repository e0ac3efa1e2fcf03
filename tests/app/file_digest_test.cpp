/*
 * Checks FileMd5Hex on files written to a temporary folder: a readable file gives the MD5 of its
 * whole content, while a missing path and a folder both give nullopt.
 */
#include "app/file_digest.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

TEST(FileDigestTest, DigestsWholeFilesInLowerCaseHex) {
    test::TempDir dir;
    test::WriteFile(dir / "empty", "");
    test::WriteFile(dir / "abc", "abc");
    // Large enough that a digest taken over only the start of a file would show up.
    test::WriteFile(dir / "big", std::string(200000, 'x'));
    EXPECT_EQ(FileMd5Hex(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileMd5Hex(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FileMd5Hex(dir / "big"), "4b98146705d4b0b98b758a78ff6fb73f");
    EXPECT_EQ(FileMd5Hex(dir / "missing"), std::nullopt);
    EXPECT_EQ(FileMd5Hex(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace ferrodot
