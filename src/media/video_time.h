#pragma once

namespace ferrodot {

// No video runs this long; a later time is a broken value, not a moment of a video. It keeps
// every time well inside the integers it is counted in.
inline constexpr double kLongestVideoSeconds = 7 * 24 * 3600.0;

// The end of a video `videoSeconds` long: that length when it is a usable one, else (unknown,
// 0, not finite or absurd) kLongestVideoSeconds.
[[nodiscard]] constexpr double VideoEnd(double videoSeconds) {
    return videoSeconds > 0 && videoSeconds < kLongestVideoSeconds ? videoSeconds
                                                                   : kLongestVideoSeconds;
}

// Whether `seconds` is a moment of a video that ends at `end`: finite, not negative, before it.
[[nodiscard]] constexpr bool IsVideoMoment(double seconds, double end) {
    return seconds >= 0 && seconds < end;  // false for NaN as well
}

}  // namespace ferrodot
