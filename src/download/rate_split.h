#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ferrodot {

// Shares a task's speed limit (bytes a second) among its streams in proportion to the bytes
// each still has to fetch, so that they end together and the task keeps to its whole limit to
// the end: a downloader cannot change its rate once started, and an even split would leave the
// share of a small audio stream unused once it is done. When a stream's size is unknown (or
// nothing is left at all) the split is even. Each stream gets at least 1; 0 (no limit) gives 0
// to each.
std::vector<std::int64_t> SplitRateLimit(
    std::int64_t bytesPerSecond, const std::vector<std::optional<std::uint64_t>>& bytesLeft);

}  // namespace ferrodot
