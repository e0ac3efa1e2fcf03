#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "site/video_list.h"
#include "site/video_list_link.h"

namespace ferrodot::parsing {

// One row of a page of a list: a video, or one part of a video whose parts were read.
struct ListRow {
    std::size_t item = 0;  // in the page's items
    int part = 0;          // from 1; 0 for the whole video
};

// The rows of a page in order: each part of a video whose parts were read (at most
// kMaxVideoParts of them), else the video.
std::vector<ListRow> ListRows(const site::VideoListPage& read);

// `data` of one page of a list of videos. What a listing has (title, videos, bangumi false,
// total, season_id "", part 1, list[{name, cid, avid, bvid, episode_id ""}]), so a client
// that knows only listings shows the page's rows; and, for clients that know lists:
//   list[i].url      the video's own page, to ask for its parts and streams
//   list[i].videos   its number of parts when the list tells (at most kMaxVideoParts), else 0
//   list[i].part     the row's part of that video, from 1, named "video title part title"
//                    and with its cid; 0 (cid "") for a row that is the whole video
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
