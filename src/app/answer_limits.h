#pragma once

#include <cstddef>

namespace ferrodot {

// Bounds both ends of the parsing-service protocol hold to, so that what one side sends the
// other still reads.

// No video has more parts than this: a wild count must neither queue for hours nor swell a page
// of a list into hundreds of megabytes.
inline constexpr long long kMaxVideoParts = 1000;

// The largest answer a client reads; the service answers an error that says so instead. A parsed
// JSON answer takes many times its size in memory.
inline constexpr std::size_t kMaxServiceAnswerBytes = std::size_t{16} << 20;

}  // namespace ferrodot
