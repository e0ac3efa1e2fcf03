#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrodot::site {

// One video of a list. Its parts are not asked for while the list is read: a list of thousands
// would cost a request per video.
struct VideoListItem {
    std::int64_t avid = 0;
    std::string bvid;
    std::string title;
    int parts = 0;  // the video's number of parts when the list tells, else 0

    bool operator==(const VideoListItem&) const = default;
};

// One page of a list as the site pages it.
struct VideoListPage {
    std::string title;  // the list's name
    std::vector<VideoListItem> items;
    int skipped = 0;         // entries left out: gone videos, audio, anything but a video
    std::int64_t total = 0;  // videos the site says the list holds, 0 when it does not say
    bool hasMore = false;    // a further page holds more
};

// The most pages of one list that are read; with 20 to 30 videos a page that is far beyond
// the largest favourites folder.
inline constexpr int kMaxVideoListPages = 1000;

}  // namespace ferrodot::site
