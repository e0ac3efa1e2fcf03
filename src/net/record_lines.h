#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Lines split at CR LF; a separator at the very end adds no empty last line.
long long CountLines(std::string_view text);
std::string GetLine(std::string_view text, long long n);  // 1-based; "" when out of range
std::string DeleteLine(std::string_view text, long long n);
std::string ReplaceLine(std::string_view text, long long n, std::string_view newLine);

}  // namespace ferrodot
