#include "site/video_list_requests.h"

#include "site/site_errors.h"
#include "site/video_list_reader.h"

namespace ferrodot::site {
namespace {

// Codes that say "slow down" rather than anything about the list itself.
bool IsThrottled(int code) {
    return IsRiskControlCode(code) || code == -799;
}

// The site's own codes are negative or large; transfer failures carry 500 or an HTTP status.
bool IsSiteCode(int code) {
    return code < 0 || code >= 1000;
}

SiteError FavouritesError(const SiteError& error) {
    if (!IsSiteCode(error.code) || IsThrottled(error.code)) return error;
    if (error.code == -404) return SiteError{error.code, "收藏夹不存在或已被删除"};
    // A private folder answers with some refusal whatever the cookie, unless it is its owner's.
    return SiteError{error.code, "无法读取该收藏夹：私密收藏夹需要收藏夹主人登录后的Cookie（" +
                                     error.message + "）"};
}

SiteError WatchLaterError(const SiteError& error) {
    if (!IsSiteCode(error.code) || IsThrottled(error.code)) return error;
    return SiteError{error.code, "无法读取稍后再看：需要登录后的Cookie（" + error.message + "）"};
}

SiteResult<VideoListPage> Named(SiteResult<VideoListPage> page, const std::string& fallback) {
    if (page.Ok() && page.Value().title.empty()) page.Value().title = fallback;
    return page;
}

template <class Reader>
SiteResult<VideoListPage> Read(const SiteResult<Json>& answer, Reader reader) {
    if (!answer.Ok()) return answer.Error();
    return reader(answer.Value());
}

}  // namespace

SiteResult<VideoListPage> FetchVideoListPage(SiteRequester& requester, const VideoListLink& list,
                                             int page, const std::string& cookie) {
    if (page < 1 || page > kMaxVideoListPages) return VideoListPage{};
    const std::string pn = std::to_string(page);
    const std::string id = std::to_string(list.id);
    const std::string owner = std::to_string(list.owner);
    const std::string size = std::to_string(kListPageSize);
    switch (list.kind) {
        case VideoListLink::Kind::Favourites: {
            auto answer = requester.GetJson("/x/v3/fav/resource/list",
                                            {{"media_id", id},
                                             {"pn", pn},
                                             {"ps", std::to_string(kFavouritesPageSize)},
                                             {"platform", "web"}},
                                            cookie, false);
            if (!answer.Ok()) return FavouritesError(answer.Error());
            return Named(ReadFavouritesPage(answer.Value()), "收藏夹 " + id);
        }
        case VideoListLink::Kind::Uploads: {
            auto read = Read(
                requester.GetJson("/x/space/wbi/arc/search",
                                  {{"mid", owner}, {"pn", pn}, {"ps", size}, {"order", "pubdate"}},
                                  cookie, true),
                ReadUploadsPage);
            if (read.Ok()) {
                std::string& title = read.Value().title;
                title = (title.empty() ? "UID " + owner : title) + " 的投稿视频";
            }
            return read;
        }
        case VideoListLink::Kind::Collection:
            return Named(Read(requester.GetJson("/x/polymer/web-space/seasons_archives_list",
                                                {{"mid", owner},
                                                 {"season_id", id},
                                                 {"page_num", pn},
                                                 {"page_size", size},
                                                 {"sort_reverse", "false"}},
                                                cookie, false),
                              ReadCollectionPage),
                         "合集 " + id);
        case VideoListLink::Kind::Series:
            return Named(Read(requester.GetJson(
                                  "/x/series/archives",
                                  {{"mid", owner}, {"series_id", id}, {"pn", pn}, {"ps", size}},
                                  cookie, false),
                              ReadSeriesPage),
                         "系列 " + id);
        case VideoListLink::Kind::WatchLater: {
            if (page > 1) return VideoListPage{};
            auto answer = requester.GetJson("/x/v2/history/toview", {}, cookie, false);
            if (!answer.Ok()) return WatchLaterError(answer.Error());
            return ReadWatchLater(answer.Value());
        }
    }
    return UnknownLink();
}

}  // namespace ferrodot::site
