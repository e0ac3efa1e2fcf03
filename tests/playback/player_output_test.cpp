/*
 * Feeds chunks of captured player output to a fresh PlayerOutput and then asks Failure with an
 * exit code, which gives no value for a normal end and otherwise a message joining the code, when
 * nonzero, with the reason line, if there was one.
 */
#include "playback/player_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ferrodot {
namespace {

// Ends in \r instead of \n, as a status line redrawn in place does; the crash case shows that it
// is not quoted as a reason.
constexpr const char* kStatus =
    "   1.52 M-V:  0.004 fd=   0 aq=   12KB vq=  140KB sq=    0B f=0/0   \r";

TEST(PlayerOutput, TellsAFailureAndItsReasonFromAnEndThatLooksNormal) {
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        int exitCode;
        std::optional<std::string> failure;
    } cases[] = {
        {"played, then closed", {"Input #0, mov, from 'x':\n", kStatus, kStatus}, 0, std::nullopt},
        {"ended without a word", {}, 0, std::nullopt},
        {"could not open the address, said so and ended with 0",
         {"http://cdn.test/v.mp4?deadline=1&upsig=SECRET: Server returned 403 Forbidden "
          "(access denied)\n"},
         0,
         "播放器出错：http://cdn.test/v.mp4?…: Server returned 403 Forbidden (access denied)"},
        {"a line split across reads, without its line break",
         {"Could not initialize SDL - No availa", "ble video device"},
         0,
         "播放器出错：Could not initialize SDL - No available video device"},
        {"crashed while playing", {kStatus, kStatus}, 139, "播放器出错（退出码 139）"},
        {"failed with a code",
         {"tcp://x:1?a=b failed\n", "\n"},
         1,
         "播放器出错（退出码 1）：tcp://x:1?… failed"},
        {"control bytes",
         {std::string("bad\x01\x1b[0mthing\n")},
         2,
         "播放器出错（退出码 2）：bad  [0mthing"},
    };
    for (const auto& c : cases) {
        PlayerOutput output;
        for (const std::string& chunk : c.chunks) output.Add(chunk);
        // An error line counts as a failure even with exit code 0, and the query of an address is
        // shortened to …, which keeps upsig=SECRET out of the message.
        EXPECT_EQ(output.Failure(c.exitCode), c.failure) << c.name;
    }
}

TEST(PlayerOutput, ALongLineIsCutBetweenCharacters) {
    PlayerOutput output;
    std::string line;
    while (line.size() < 2000) line += "错";
    output.Add(line + "\n");
    const std::optional<std::string> failure = output.Failure(1);
    ASSERT_TRUE(failure);
    const std::string reason = failure->substr(failure->find("：") + std::string("：").size());
    EXPECT_LE(reason.size(), 300u);
    // 错 takes three bytes, so a remainder would mean that the cut split a character.
    EXPECT_EQ(reason.size() % 3, 0u);
}

}  // namespace
}  // namespace ferrodot
