#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "site/site_api.h"

namespace ferrodot::parsing {

// An id as the client reads it: a number while a double holds it exactly, else its text.
nlohmann::ordered_json IdJson(std::int64_t id);

// `data` of a listing: title, videos, bangumi, total, season_id ("" for an ordinary video),
// part and list; year, cover, plot and each entry's aired date ("YYYY-MM-DD") where the site
// gives them.
nlohmann::ordered_json ListingData(const site::Listing& listing);

// [{time, mode, size, color, text}, ...].
nlohmann::ordered_json DanmakuJson(const std::vector<site::DanmakuComment>& comments);

// {cover, chapters: [{from, to, title}, ...]}.
nlohmann::ordered_json MediaInfoJson(const site::MediaInfo& info);

// [{lan, subtitle_url}, ...].
nlohmann::ordered_json SubtitlesJson(const std::vector<site::SubtitleTrack>& tracks);

// Adds dash.video.url, dash.audio.url, subtitles, the quality handed out and why it is below
// the one asked for (quality, quality_note) and, when offered and wanted (or when the site gave a
// single file), mirror.
void AddStreams(nlohmann::ordered_json& data, const site::StreamChoice& streams, bool wantMirror);

// The log's remark on a quality below the one asked for, "" when `why` is empty.
std::string QualityNote(const site::Listing& listing, int part, int asked, int got,
                        const std::string& why);

// {"code": 200, "msg": "", "data": data}.
nlohmann::ordered_json SuccessAnswer(nlohmann::ordered_json data);

}  // namespace ferrodot::parsing
