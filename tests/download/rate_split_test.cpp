/*
 * Checks how SplitRateLimit divides one limit among streams, given the bytes each still has to
 * fetch. A table pins exact shares for ordinary and edge cases, then a second test bounds their
 * sum for sizes from zero up to 2^62.
 */
#include "download/rate_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace ferrodot {
namespace {

using Left = std::vector<std::optional<std::uint64_t>>;
using Shares = std::vector<std::int64_t>;

// Shares are proportional to the bytes left: 4100000 split 40 to 1 gives 4000000 and 100000, so
// both streams need ten seconds.
TEST(RateSplitTest, SharesFollowTheBytesEachStreamStillLacks) {
    const struct {
        const char* name;
        std::int64_t limit;
        Left left;
        Shares shares;
    } cases[] = {
        {"a 40 MB video and a 1 MB audio end together",
         4100000,
         {40000000, 1000000},
         {4000000, 100000}},
        {"what is on disk already counts no more", 1000, {300, 100}, {750, 250}},
        {"one stream alone takes it all", 2048, {5000}, {2048}},
        {"a size unknown: even", 1000, {std::nullopt, 100}, {500, 500}},
        {"nothing left anywhere: even", 1000, {0, 0}, {500, 500}},
        {"a stream that is done still gets a trickle", 1000, {1000, 0}, {1000, 1}},
        {"no limit", 0, {40000000, 1000000}, {0, 0}},
        {"a limit smaller than the streams", 1, {10, 10}, {1, 1}},
        {"rounded down", 100, {1, 1, 1}, {33, 33, 33}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitRateLimit(c.limit, c.left), c.shares) << c.name;
}

// Whatever the sizes, the streams together never take more than the limit (beyond the one
// byte a second each is given at least).
TEST(RateSplitTest, TheSharesNeverAddUpToMoreThanTheLimit) {
    const std::int64_t limit = 3 * 1024 * 1024;
    // With 2^62 bytes left, a plain 64-bit product of limit and size would overflow.
    for (std::uint64_t audio : {0ull, 1ull, 999ull, 123456ull, 987654321ull, 1ull << 62}) {
        const Shares shares = SplitRateLimit(limit, {std::uint64_t{734003200}, audio});
        const std::int64_t sum = std::accumulate(shares.begin(), shares.end(), std::int64_t{0});
        // With no audio left, the video takes the whole limit and the audio its one byte: limit +
        // 1.
        EXPECT_LE(sum, limit + 1) << audio;
        // Rounding down costs each of the two streams less than one byte.
        EXPECT_GE(sum, limit - 2) << audio;
    }
}

}  // namespace
}  // namespace ferrodot
