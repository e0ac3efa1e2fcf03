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
    std::string url;  // the preferred one of its base and backup addresses
};

// An address on a peer's edge node rather than on the CDN: a bare IP address, an explicit port
// or an mcdn host. Such nodes are often slow or refuse the download.
bool IsEdgeNodeAddress(std::string_view url);

// The first of `addresses` on a CDN host, else the first; "" for none.
std::string PreferredAddress(const std::vector<std::string>& addresses);

// The tracks of a dash.video or dash.audio array that carry an address (baseUrl or base_url,
// then backupUrl or backup_url); elements of another shape are left out.
[[nodiscard]] std::vector<DashTrack> ReadDashTracks(const Json* array);

// A single-file answer (durl): the file's address when it comes in one piece, its length and
// the quality it has.
struct SingleFile {
    std::string url;  // the preferred one of url and backup_url; "" when split into pieces
    std::size_t pieces = 0;
    std::int64_t lengthMs = 0;  // all pieces together
    int quality = 0;
};

// nullopt when `payload` has no durl array with an element.
[[nodiscard]] std::optional<SingleFile> ReadSingleFile(const Json& payload);

// The video track for quality `qn`: id == qn, else the highest id below it, else the lowest id;
// among equal ids the `preferredCodec` (7 AVC, 12 HEVC, 13 AV1), then AVC, then HEVC, then AV1,
// then the rest. nullopt for no tracks.
std::optional<DashTrack> ChooseVideoTrack(const std::vector<DashTrack>& tracks, int qn,
                                          int preferredCodec = 7);

// The Dolby (dash.dolby.audio) and Hi-Res (dash.flac.audio) tracks of a dash object: Hi-Res
// first, the best Dolby track next; nullopt when it offers neither.
std::optional<DashTrack> ChooseRichAudioTrack(const Json* dash);

// The track with the highest bandwidth; nullopt for no tracks.
std::optional<DashTrack> ChooseAudioTrack(const std::vector<DashTrack>& tracks);

}  // namespace ferrodot::site
