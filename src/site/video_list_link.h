#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot::site {

// A list of videos on the site: a favourites folder, a user's uploads, a collection (合集), a
// series, or the watch-later list of whoever the cookie logs in.
struct VideoListLink {
    enum class Kind { Favourites, Uploads, Collection, Series, WatchLater };
    Kind kind = Kind::Favourites;
    std::int64_t owner = 0;  // the user's mid: uploads, collection, series (0 when not given)
    std::int64_t id = 0;     // the folder, collection or series id

    bool operator==(const VideoListLink&) const = default;
};

// Reads the page addresses of the lists (any host ending in "bilibili.com", or `siteHost`):
//   space.bilibili.com/MID/favlist?fid=FID, www.bilibili.com/medialist/detail/mlFID
//   space.bilibili.com/MID, .../MID/video, .../MID/upload/video
//   space.bilibili.com/MID/channel/collectiondetail?sid=SID, .../MID/lists/SID?type=season
//   space.bilibili.com/MID/channel/seriesdetail?sid=SID, .../MID/lists/SID?type=series
//   www.bilibili.com/watchlater
// nullopt for anything else, videos and seasons included.
[[nodiscard]] std::optional<VideoListLink> ParseVideoListLink(std::string_view link,
                                                              std::string_view siteHost);

// A short text that names the list for good: "fav:FID", "up:MID", "collection:SID",
// "series:SID" or "watchlater". Letters, digits and ":" only.
std::string VideoListKey(const VideoListLink& list);

// The list's page address in one form, which ParseVideoListLink reads back as the same list.
// `siteUrl` is the site's address ("https://www.bilibili.com"); the space pages are on its
// "space." host.
std::string VideoListAddress(const VideoListLink& list, std::string_view siteUrl);

// "favorites", "uploads", "collection", "series" or "watchlater".
std::string_view VideoListTypeName(VideoListLink::Kind kind);

}  // namespace ferrodot::site
