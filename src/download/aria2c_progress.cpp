#include "download/aria2c_progress.h"

namespace ferrodot {
namespace {

// A line longer than this is no readout; its start is dropped, so memory stays bounded.
constexpr std::size_t kCarryLimit = 4096;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The percentage of a readout line, or -1 when the line is none or shows no percentage yet.
int ReadoutPercent(std::string_view line) {
    if (!line.starts_with("[#")) return -1;
    std::size_t at = 2;
    while (at < line.size() && IsHexDigit(line[at])) ++at;
    if (at == 2 || at >= line.size() || line[at] != ' ') return -1;
    // The sizes "done/total" come first and hold no parenthesis; "(NN%)" closes them.
    const std::size_t open = line.find('(', at);
    if (open == std::string_view::npos || line.find(' ', at + 1) < open) return -1;
    int value = 0;
    std::size_t i = open + 1;
    for (; i < line.size() && i - open <= 3 && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value * 10 + (line[i] - '0');
    if (i == open + 1 || line.substr(i, 2) != "%)") return -1;
    return value > 100 ? 100 : value;
}

}  // namespace

void Aria2cProgress::TakeLine(std::string_view line) {
    const int found = ReadoutPercent(line);
    if (found >= 0) percent_ = found;
}

void Aria2cProgress::Feed(std::string_view chunk) {
    carry_.append(chunk);
    std::size_t start = 0;
    for (std::size_t end; (end = carry_.find_first_of("\r\n", start)) != std::string::npos;
         start = end + 1) {
        TakeLine(std::string_view(carry_).substr(start, end - start));
    }
    carry_.erase(0, start);
    // An unfinished readout counts as soon as its percentage is whole.
    TakeLine(carry_);
    if (carry_.size() > kCarryLimit) carry_.erase(0, carry_.size() - kCarryLimit);
}

}  // namespace ferrodot
