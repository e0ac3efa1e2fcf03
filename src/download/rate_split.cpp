/*
 * Works out the shares in two passes: the first adds up the bytes left and notes whether every
 * size is known, the second turns each size into a share.
 */
#include "download/rate_split.h"

#include <algorithm>

namespace ferrodot {

std::vector<std::int64_t> SplitRateLimit(
    std::int64_t bytesPerSecond, const std::vector<std::optional<std::uint64_t>>& bytesLeft) {
    const auto streams = static_cast<std::int64_t>(bytesLeft.size());
    if (bytesPerSecond <= 0 || streams == 0) return std::vector<std::int64_t>(bytesLeft.size(), 0);
    long double total = 0;
    bool known = true;
    for (const auto& left : bytesLeft) {
        known = known && left.has_value();
        if (left) total += static_cast<long double>(*left);
    }
    std::vector<std::int64_t> shares;
    shares.reserve(bytesLeft.size());
    // With a limit of 1000, 900 and 100 bytes left give 900 and 100; one unknown size gives 500
    // each. `known` is tested before `*left` is read.
    for (const auto& left : bytesLeft) {
        // Rounded down, so that the shares together stay within the limit.
        const std::int64_t share =
            known && total > 0
                ? static_cast<std::int64_t>(static_cast<long double>(bytesPerSecond) *
                                            static_cast<long double>(*left) / total)
                : bytesPerSecond / streams;
        // A share of 0 would mean no limit.
        shares.push_back(std::max<std::int64_t>(share, 1));
    }
    return shares;
}

}  // namespace ferrodot
