#include "site/subtitle_srt.h"

#include <cmath>
#include <cstdio>

namespace ferrodot::site {

std::string SrtTime(double seconds) {
    // About 277 hours: far beyond any video, small enough for the arithmetic below.
    constexpr double kLongest = 1.0e6;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds > kLongest) seconds = kLongest;
    const long long ms = std::llround(seconds * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

std::optional<std::string> SubtitleFileToSrt(const Json& file) {
    const Json* body = ArrayMember(&file, "body");
    if (body == nullptr) return std::nullopt;
    std::string srt;
    int index = 0;
    for (const Json& cue : *body) {
        if (!cue.is_object()) continue;
        const double from = NumberMember(&cue, "from").value_or(0.0);
        const double to = NumberMember(&cue, "to").value_or(from);
        srt += std::to_string(++index);
        srt += '\n';
        srt += SrtTime(from) + " --> " + SrtTime(to) + '\n';
        srt += TextMember(&cue, "content");
        srt += "\n\n";
    }
    return srt;
}

}  // namespace ferrodot::site
