#include "media/chapters.h"

#include <algorithm>
#include <cmath>

#include "media/video_time.h"

namespace ferrodot {
namespace {

// Characters that the metadata format reads as syntax get a backslash; a line break would end
// the value, so it becomes a blank.
std::string MetadataValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        if (c == '=' || c == ';' || c == '#' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// `seconds` within [0, end] (end at most kLongestVideoSeconds), so the rounding stays inside
// the integers.
long long Milliseconds(double seconds, double end) {
    return std::llround(std::clamp(seconds, 0.0, end) * 1000);
}

}  // namespace

std::string FfmetadataChapters(std::vector<Chapter> chapters, double videoSeconds) {
    // Dropped before sorting, as NaN has no place in any order.
    std::erase_if(chapters,
                  [](const Chapter& c) { return !std::isfinite(c.from) || !std::isfinite(c.to); });
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.from < b.from; });
    const double videoEnd = VideoEnd(videoSeconds);
    std::string out;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const Chapter& chapter = chapters[i];
        const long long start = Milliseconds(chapter.from, videoEnd);
        long long end = Milliseconds(chapter.to, videoEnd);
        // Overlapping view points would overlap as chapters, which players handle badly.
        if (i + 1 < chapters.size())
            end = std::min(end, Milliseconds(chapters[i + 1].from, videoEnd));
        if (chapter.title.empty() || end <= start) continue;
        out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) +
               "\nEND=" + std::to_string(end) + "\ntitle=" + MetadataValue(chapter.title) + "\n";
    }
    return out.empty() ? out : ";FFMETADATA1\n" + out;
}

}  // namespace ferrodot
