#include "download/wget_progress.h"

namespace ferrodot {
namespace {

// wget redraws its bar many times; a few KiB always hold the newest drawing whole.
constexpr std::size_t kCarryLimit = 4096;

// Whether what follows "%[" looks like the bar itself ("=====>    ]", "+++==>  ]"), so that a
// file name such as "ep12%[1080P]" in a message does not count.
bool BarFollows(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ']') return true;
        if (c != ' ' && c != '=' && c != '>' && c != '+' && c != '<' && c != '-') return false;
    }
    return true;  // not drawn whole yet
}

// The percentage of the last bar "NN%[...]" in `text`, or -1. The file name comes first in the
// bar, so the last match is the bar's own even when the name holds such a pattern.
int LastPercent(std::string_view text) {
    std::size_t at = text.rfind("%[");
    while (at != std::string_view::npos) {
        std::size_t first = at;
        while (first > 0 && at - first < 3 && text[first - 1] >= '0' && text[first - 1] <= '9')
            --first;
        if (first < at && BarFollows(text, at + 1)) {
            int value = 0;
            for (std::size_t i = first; i < at; ++i) value = value * 10 + (text[i] - '0');
            return value > 100 ? 100 : value;
        }
        if (at == 0) break;
        at = text.rfind("%[", at - 1);
    }
    return -1;
}

}  // namespace

void WgetProgress::Feed(std::string_view chunk) {
    // Only the newest drawing of the bar counts; an unfinished one counts as soon as its "NN%["
    // has arrived. Digits never span a CR or LF, so the last match is the newest bar.
    carry_.append(chunk);
    const int found = LastPercent(carry_);
    if (found >= 0) percent_ = found;
    const std::size_t lastBreak = carry_.find_last_of("\r\n");
    if (lastBreak != std::string::npos) carry_.erase(0, lastBreak + 1);
    if (carry_.size() > kCarryLimit) carry_.erase(0, carry_.size() - kCarryLimit);
}

}  // namespace ferrodot
