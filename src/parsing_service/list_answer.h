#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "site/video_list.h"
#include "site/video_list_link.h"

namespace ferrodot::parsing {

// `data` of one page of a list of videos. What a listing has (title, videos, bangumi false,
// total, season_id "", part 1, list[{name, cid "", avid, bvid, episode_id ""}]), so a client
// that knows only listings shows the page's videos; and, for clients that know lists:
//   list[i].url      the video's own page, to ask for its parts and streams
//   list[i].videos   its number of parts when the list tells, else 0
//   list_type        "favorites", "uploads", "collection", "series" or "watchlater"
//   list_key         the list's lasting name ("fav:345")
//   list_url         the list's page address in one form
//   list_page        this page's number, from 1
//   next_page        the list_page that holds more, 0 after the last
//   list_total       videos the site says the list holds (0: not said)
//   skipped          entries of this page left out (gone videos, anything but a video)
nlohmann::ordered_json VideoListData(const site::VideoListLink& list, int page,
                                     const site::VideoListPage& read, const std::string& siteUrl);

// The page of a video on the site: siteUrl + "/video/" + its BV id.
std::string VideoPageAddress(const std::string& siteUrl, const std::string& bvid);

}  // namespace ferrodot::parsing
