#include "site/stream_choice.h"

#include <algorithm>
#include <climits>

namespace ferrodot::site {
namespace {

int CodecRank(int codecId) {
    switch (codecId) {
        case 7:
            return 0;
        case 12:
            return 1;
        case 13:
            return 2;
        default:
            return 3;
    }
}

int SmallInt(const Json* object, std::string_view key) {
    const auto value = IntMember(object, key);
    return value && *value >= INT_MIN && *value <= INT_MAX ? static_cast<int>(*value) : 0;
}

}  // namespace

std::vector<DashTrack> ReadDashTracks(const Json* array) {
    std::vector<DashTrack> tracks;
    if (array == nullptr || !array->is_array()) return tracks;
    for (const Json& element : *array) {
        DashTrack track;
        track.url = TextMember(&element, "baseUrl");
        if (track.url.empty()) track.url = TextMember(&element, "base_url");
        if (track.url.empty()) continue;
        track.id = SmallInt(&element, "id");
        track.codecId = SmallInt(&element, "codecid");
        track.bandwidth = IntMember(&element, "bandwidth").value_or(0);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::optional<DashTrack> ChooseVideoTrack(const std::vector<DashTrack>& tracks, int qn) {
    if (tracks.empty()) return std::nullopt;
    // The quality wanted: qn itself, the best below it, or failing both the lowest offered.
    std::optional<int> wanted;
    int lowest = INT_MAX;
    for (const DashTrack& track : tracks) {
        lowest = std::min(lowest, track.id);
        if (track.id <= qn && (!wanted || track.id > *wanted)) wanted = track.id;
    }
    const int id = wanted.value_or(lowest);
    const DashTrack* best = nullptr;
    for (const DashTrack& track : tracks) {
        if (track.id != id) continue;
        if (best == nullptr || CodecRank(track.codecId) < CodecRank(best->codecId)) best = &track;
    }
    return *best;
}

std::optional<DashTrack> ChooseAudioTrack(const std::vector<DashTrack>& tracks) {
    if (tracks.empty()) return std::nullopt;
    return *std::max_element(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
        return a.bandwidth < b.bandwidth;
    });
}

}  // namespace ferrodot::site
