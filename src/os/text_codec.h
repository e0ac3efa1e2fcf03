#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// The conversions between UTF-8 and GBK (code page 936), the code page of the older programs
// and files the program talks to.
enum class TextCodec { Utf8ToGbk, GbkToUtf8 };

enum class Conversion {
    Complete,     // all of the input was converted
    Stopped,      // stopped at a sequence that is invalid, cut off or has no counterpart
    Unavailable,  // the system offers no such conversion; nothing was taken
};

// Appends `in` converted to `out` as far as it goes and moves `in` past what was taken.
[[nodiscard]] Conversion ConvertText(TextCodec codec, std::string_view& in, std::string& out);

}  // namespace ferrodot
