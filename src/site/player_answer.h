#pragma once

#include <vector>

#include "site/site_api.h"
#include "site/site_json.h"

namespace ferrodot::site {

// The `data` of a player answer (/x/player/wbi/v2).

// Its subtitle tracks with an address (made absolute), in the order given.
std::vector<SubtitleTrack> ReadSubtitleTracks(const Json& data);

// Its view points, in the order given; nameless or backwards ones are left out.
std::vector<Chapter> ReadChapters(const Json& data);

}  // namespace ferrodot::site
