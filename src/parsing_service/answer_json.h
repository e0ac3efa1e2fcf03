#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "site/site_api.h"

namespace ferrodot::parsing {

// An id as the client reads it: a number while a double holds it exactly, else its text.
nlohmann::ordered_json IdJson(std::int64_t id);

// `data` of a listing: title, videos, bangumi, total, season_id ("" for an ordinary video),
// part and list.
nlohmann::ordered_json ListingData(const site::Listing& listing);

// [{lan, subtitle_url}, ...].
nlohmann::ordered_json SubtitlesJson(const std::vector<site::SubtitleTrack>& tracks);

// Adds dash.video.url, dash.audio.url, subtitles and, when offered and wanted (or when the site
// gave a single file), mirror.
void AddStreams(nlohmann::ordered_json& data, const site::StreamChoice& streams, bool wantMirror);

// {"code": 200, "msg": "", "data": data}.
nlohmann::ordered_json SuccessAnswer(nlohmann::ordered_json data);

}  // namespace ferrodot::parsing
