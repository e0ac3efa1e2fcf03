/*
 * Checks how an offered float version is compared with the double 6.4 and turned into text; 6.4f
 * widened to double lies slightly above 6.4, so a plain comparison would report an update.
 */
#include "update/version_check.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(VersionCheckTest, ASingleFloatOfTheCurrentVersionIsNotNew) {
    EXPECT_FALSE(IsNewerVersion(6.4f, 6.4));
    EXPECT_FALSE(IsNewerVersion(0.0f, 6.4));
    EXPECT_FALSE(IsNewerVersion(6.3f, 6.4));
    EXPECT_TRUE(IsNewerVersion(6.5f, 6.4));
    EXPECT_TRUE(IsNewerVersion(6.41f, 6.4));
}

TEST(VersionCheckTest, VersionTextIsTheShortestFloatForm) {
    EXPECT_EQ(VersionText(6.5f), "6.5");
    EXPECT_EQ(VersionText(6.41f), "6.41");
    EXPECT_EQ(VersionText(7.0f), "7");
}

}  // namespace
}  // namespace ferrodot
