#include "site/player_answer.h"

#include <utility>

#include "site/subtitle_url_policy.h"

namespace ferrodot::site {

std::vector<SubtitleTrack> ReadSubtitleTracks(const Json& data) {
    std::vector<SubtitleTrack> tracks;
    const Json* list = ArrayMember(Member(data, "subtitle"), "subtitles");
    if (list == nullptr) return tracks;
    for (const Json& item : *list) {
        SubtitleTrack track{TextMember(&item, "lan"),
                            WithHttpsScheme(TextMember(&item, "subtitle_url"))};
        if (!track.url.empty()) tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<Chapter> ReadChapters(const Json& data) {
    std::vector<Chapter> chapters;
    const Json* points = ArrayMember(&data, "view_points");
    if (points == nullptr) return chapters;
    for (const Json& point : *points) {
        Chapter chapter{NumberMember(&point, "from").value_or(-1),
                        NumberMember(&point, "to").value_or(-1), TextMember(&point, "content")};
        if (chapter.title.empty() || chapter.from < 0 || chapter.to <= chapter.from) continue;
        chapters.push_back(std::move(chapter));
    }
    return chapters;
}

}  // namespace ferrodot::site
