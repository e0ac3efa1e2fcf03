/*
 * Picks one subtitle from a list by comparing language codes exactly, so "zh-CN" is not taken for
 * "zh-Hans" and wins only as the first entry.
 */
#include "autotask/auto_task_subtitle.h"

#include <algorithm>

namespace ferrodot {

std::optional<SubtitleEntry> ChooseAutoTaskSubtitle(const std::vector<SubtitleEntry>& subtitles) {
    if (subtitles.empty()) return std::nullopt;
    const auto hans = std::find_if(subtitles.begin(), subtitles.end(),
                                   [](const SubtitleEntry& s) { return s.lan == "zh-Hans"; });
    return hans != subtitles.end() ? *hans : subtitles.front();
}

}  // namespace ferrodot
