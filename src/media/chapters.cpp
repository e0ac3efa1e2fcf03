#include "media/chapters.h"

#include <algorithm>
#include <cmath>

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

long long Milliseconds(double seconds) {
    return static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000));
}

}  // namespace

std::string FfmetadataChapters(std::vector<Chapter> chapters) {
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.from < b.from; });
    std::string out;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const Chapter& chapter = chapters[i];
        if (!std::isfinite(chapter.from) || !std::isfinite(chapter.to)) continue;
        const long long start = Milliseconds(chapter.from);
        long long end = Milliseconds(chapter.to);
        // Overlapping view points would overlap as chapters, which players handle badly.
        if (i + 1 < chapters.size() && std::isfinite(chapters[i + 1].from))
            end = std::min(end, Milliseconds(chapters[i + 1].from));
        if (chapter.title.empty() || end <= start) continue;
        out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) +
               "\nEND=" + std::to_string(end) + "\ntitle=" + MetadataValue(chapter.title) + "\n";
    }
    return out.empty() ? out : ";FFMETADATA1\n" + out;
}

}  // namespace ferrodot
