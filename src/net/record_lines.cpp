/*
 * Splits a text at CR LF into views and edits it by line number: an edit splits, changes the list
 * of views and joins it again. The views point into the caller's text, which must outlive them.
 * Join puts separators only between lines, so a closing CR LF is lost on the way.
 */
#include "net/record_lines.h"

#include <algorithm>

namespace ferrodot {
namespace {

constexpr std::string_view kSeparator = "\r\n";

std::string Join(const std::vector<std::string_view>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += kSeparator;
        out += lines[i];
    }
    return out;
}

bool HasLine(const std::vector<std::string_view>& lines, long long n) {
    return n >= 1 && static_cast<unsigned long long>(n) <= lines.size();
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // After a closing separator `start` equals the size and the loop ends, so no empty last line
    // is added. A lone CR or LF stays inside its line.
    while (start < text.size()) {
        const auto end = text.find(kSeparator, start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + kSeparator.size();
    }
    return lines;
}

long long CountLines(std::string_view text) {
    if (text.empty()) return 0;
    // Counts LF alone, so "a\nb" gives 2 here while SplitLines gives one line.
    return static_cast<long long>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::string GetLine(std::string_view text, long long n) {
    const auto lines = SplitLines(text);
    return HasLine(lines, n) ? std::string(lines[static_cast<std::size_t>(n - 1)]) : std::string();
}

std::string DeleteLine(std::string_view text, long long n) {
    auto lines = SplitLines(text);
    if (HasLine(lines, n)) lines.erase(lines.begin() + (n - 1));
    // Joined even when there is no line n: "a\r\n" with n = 5 gives "a".
    return Join(lines);
}

std::string ReplaceLine(std::string_view text, long long n, std::string_view newLine) {
    auto lines = SplitLines(text);
    if (!HasLine(lines, n)) return std::string(text);
    lines[static_cast<std::size_t>(n - 1)] = newLine;
    return Join(lines);
}

}  // namespace ferrodot
