/*
 * Pins the ffplay argument list and the page address built from a mirror address, with spaces,
 * quotes and Chinese characters that would expose splitting or wrong escaping.
 */
#include "playback/player_command.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(PlayerCommandTest, TheAddressStaysOneArgumentUnchanged) {
    const std::string address = "http://m.test/a b\" -f x/视频.mp4";
    const auto args = PlayerArguments(address);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "ffplay");
    EXPECT_EQ(args[1], "-i");
    EXPECT_EQ(args[2], address);
    EXPECT_EQ(args[3], "-window_title");
    EXPECT_EQ(args[5], "-hide_banner");
}

TEST(PlayerCommandTest, ThePageAddressCarriesTheMirrorAsUtf8Escapes) {
    // A space becomes +, ~ becomes %7E, and ( ) * ' - . _ stay literal.
    EXPECT_EQ(PlayerPageAddress("https://p.test/", "http://m.test/a b(1)*'-._~/视.mp4", "42"),
              "https://p.test/?url=http%3A%2F%2Fm.test%2Fa+b(1)*'-._%7E%2F%E8%A7%86.mp4&av=42");
    EXPECT_EQ(PlayerPageAddress("https://p.test/", "x", "1&url=evil"),
              "https://p.test/?url=x&av=1%26url%3Devil");
}

}  // namespace
}  // namespace ferrodot
