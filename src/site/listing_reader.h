#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "site/site_api.h"
#include "site/site_json.h"

namespace ferrodot::site {

// An episode's name as a user reads it: a numeric short title "1" becomes "第1话", any other
// is kept; then a space and the long title when there is one.
std::string EpisodeName(std::string_view title, std::string_view longTitle);

// The calendar date of a unix time as the site's audience sees it (UTC+8), "YYYY-MM-DD"; "" for
// 0 or a negative time.
std::string SiteDate(std::int64_t unixSeconds);

// The parts of an ordinary video from the `data` of its view answer, at most kMaxVideoParts; a
// `part` (from 1) that the video does not have is an error.
SiteResult<Listing> ListingFromView(const Json& data, int part);

// The released main episodes of a season (trailers left out) from the `result` of its season
// answer; `episodeId` names the entry the link points at (0: the first). An episode of a
// section (extras, PVs) lists that section instead.
SiteResult<Listing> ListingFromSeason(const Json& result, std::int64_t episodeId);

}  // namespace ferrodot::site
