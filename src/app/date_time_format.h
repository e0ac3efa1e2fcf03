#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ferrodot {

// Date part by `dateFormat` then time part by `timeFormat`, no separator; a picture shorter than
// three characters gives an empty part. Pictures: yyyy, M, d, hh, mm, ss; other characters copied.
std::string FormatDateTime(std::chrono::system_clock::time_point time, std::string_view dateFormat,
                           std::string_view timeFormat, bool force24Hour = true);

}  // namespace ferrodot
