#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "site/site_json.h"

namespace ferrodot::site {

// One DASH track as the site lists it.
struct DashTrack {
    int id = 0;       // the quality code of a video track, the audio code of an audio track
    int codecId = 0;  // 7 AVC, 12 HEVC, 13 AV1
    std::int64_t bandwidth = 0;
    std::string url;
};

// The tracks of a dash.video or dash.audio array that carry an address (baseUrl or base_url);
// elements of another shape are left out.
std::vector<DashTrack> ReadDashTracks(const Json* array);

// The video track for quality `qn`: id == qn, else the highest id below it, else the lowest id;
// among equal ids AVC, then HEVC, then AV1, then the rest. nullopt for no tracks.
std::optional<DashTrack> ChooseVideoTrack(const std::vector<DashTrack>& tracks, int qn);

// The track with the highest bandwidth; nullopt for no tracks.
std::optional<DashTrack> ChooseAudioTrack(const std::vector<DashTrack>& tracks);

}  // namespace ferrodot::site
