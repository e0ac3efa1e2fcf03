#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrodot::site {

// One part of a video of a list.
struct VideoListPart {
    std::int64_t cid = 0;
    std::string name;  // the part's title on the site

    bool operator==(const VideoListPart&) const = default;
};

// One video of a list. Only a video the list says has several parts has them asked for while
// the list is read (one paced request each); asking for every video's parts would cost a request
// per video of lists of thousands.
struct VideoListItem {
    std::int64_t avid = 0;
    std::string bvid;
    std::string title;
    int parts = 0;  // the video's number of parts when the list tells, else 0
    std::vector<VideoListPart> partList{};  // its parts, when they were asked for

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
