/*
 * Pins FileMd5 to known digests for an empty, a short and a 200000-byte file, and to an empty
 * string for a missing path or a folder.
 */
#include "update/file_md5.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

TEST(FileMd5Test, DigestsWholeFilesInLowerCaseHex) {
    test::TempDir dir;
    test::WriteFile(dir / "empty", "");
    test::WriteFile(dir / "abc", "abc");
    test::WriteFile(dir / "big", std::string(200000, 'x'));
    EXPECT_EQ(FileMd5(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileMd5(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FileMd5(dir / "big"), "4b98146705d4b0b98b758a78ff6fb73f");
    EXPECT_EQ(FileMd5(dir / "missing"), "");
    EXPECT_EQ(FileMd5(dir.path()), "");
}

}  // namespace
}  // namespace ferrodot
