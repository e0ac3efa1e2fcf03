#include "site/video_list_link.h"

#include <vector>

#include "net/ascii_text.h"
#include "site/site_json.h"
#include "site/site_link.h"

namespace ferrodot::site {
namespace {

constexpr std::string_view kSpaceHost = "space.bilibili.com";
constexpr std::size_t kMaxLinkBytes = 4096;

bool IsSiteHost(std::string_view host, std::string_view siteHost) {
    return host == "bilibili.com" || host.ends_with(".bilibili.com") ||
           (!siteHost.empty() && host == siteHost);
}

// The value of `name` in a query ("a=1&b=2"), nullopt when it is not there.
std::optional<std::string_view> QueryField(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<std::int64_t> QueryId(std::string_view query, std::string_view name) {
    const auto value = QueryField(query, name);
    return value ? ParseDecimalId(*value) : std::nullopt;
}

std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty() && segments.size() < 6) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        if (!segment.empty()) segments.push_back(segment);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

std::optional<VideoListLink> FromSpacePath(const std::vector<std::string_view>& s,
                                           std::string_view query) {
    if (s.empty()) return std::nullopt;
    const auto mid = ParseDecimalId(s[0]);
    if (!mid) return std::nullopt;
    VideoListLink list;
    list.owner = *mid;
    const auto is = [&](std::size_t i, std::string_view word) {
        return s.size() > i && EqualsNoCase(s[i], word);
    };
    if (s.size() == 1 || (s.size() == 2 && is(1, "video")) ||
        (s.size() == 3 && is(1, "upload") && is(2, "video"))) {
        list.kind = VideoListLink::Kind::Uploads;
        return list;
    }
    if (s.size() == 2 && is(1, "favlist")) {
        const auto fid = QueryId(query, "fid");
        if (!fid) return std::nullopt;
        list.kind = VideoListLink::Kind::Favourites;
        list.id = *fid;
        return list;
    }
    if (s.size() == 3 && is(1, "channel") && (is(2, "collectiondetail") || is(2, "seriesdetail"))) {
        const auto sid = QueryId(query, "sid");
        if (!sid) return std::nullopt;
        list.kind = is(2, "collectiondetail") ? VideoListLink::Kind::Collection
                                              : VideoListLink::Kind::Series;
        list.id = *sid;
        return list;
    }
    if (s.size() == 3 && is(1, "lists")) {
        const auto sid = ParseDecimalId(s[2]);
        const auto type = QueryField(query, "type");
        if (!sid || !type) return std::nullopt;
        if (*type == "season") {
            list.kind = VideoListLink::Kind::Collection;
        } else if (*type == "series") {
            list.kind = VideoListLink::Kind::Series;
        } else {
            return std::nullopt;
        }
        list.id = *sid;
        return list;
    }
    return std::nullopt;
}

std::optional<VideoListLink> FromSitePath(const std::vector<std::string_view>& s) {
    if (s.size() == 1 && EqualsNoCase(s[0], "watchlater")) {
        return VideoListLink{VideoListLink::Kind::WatchLater, 0, 0};
    }
    if (s.size() == 3 && EqualsNoCase(s[0], "medialist") && EqualsNoCase(s[1], "detail") &&
        StartsWithNoCase(s[2], "ml")) {
        const auto fid = ParseDecimalId(s[2].substr(2));
        if (!fid) return std::nullopt;
        return VideoListLink{VideoListLink::Kind::Favourites, 0, *fid};
    }
    return std::nullopt;
}

}  // namespace

std::optional<VideoListLink> ParseVideoListLink(std::string_view link, std::string_view siteHost) {
    link = Trim(link, kSpaceAndControls);
    if (link.size() > kMaxLinkBytes) return std::nullopt;
    std::string withScheme(link);
    if (withScheme.find("://") == std::string::npos) withScheme = "https://" + withScheme;
    if (!StartsWithNoCase(withScheme, "https://") && !StartsWithNoCase(withScheme, "http://"))
        return std::nullopt;
    const std::string host = HostOf(withScheme);
    if (!IsSiteHost(host, siteHost)) return std::nullopt;

    std::string_view rest = std::string_view(withScheme).substr(withScheme.find("://") + 3);
    const std::size_t pathStart = rest.find_first_of("/?#");
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t mark = rest.find('?');
    const std::vector<std::string_view> segments = Segments(rest.substr(0, mark));
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);
    if (host == kSpaceHost) return FromSpacePath(segments, query);
    return FromSitePath(segments);
}

std::string VideoListKey(const VideoListLink& list) {
    switch (list.kind) {
        case VideoListLink::Kind::Favourites:
            return "fav:" + std::to_string(list.id);
        case VideoListLink::Kind::Uploads:
            return "up:" + std::to_string(list.owner);
        case VideoListLink::Kind::Collection:
            return "collection:" + std::to_string(list.id);
        case VideoListLink::Kind::Series:
            return "series:" + std::to_string(list.id);
        case VideoListLink::Kind::WatchLater:
            break;
    }
    return "watchlater";
}

std::string VideoListAddress(const VideoListLink& list, std::string_view siteUrl) {
    const std::string space = "https://" + std::string(kSpaceHost) + "/";
    const std::string owner = std::to_string(list.owner);
    const std::string id = std::to_string(list.id);
    switch (list.kind) {
        case VideoListLink::Kind::Favourites:
            if (list.owner > 0) return space + owner + "/favlist?fid=" + id;
            return std::string(siteUrl) + "/medialist/detail/ml" + id;
        case VideoListLink::Kind::Uploads:
            return space + owner + "/upload/video";
        case VideoListLink::Kind::Collection:
            return space + owner + "/lists/" + id + "?type=season";
        case VideoListLink::Kind::Series:
            return space + owner + "/lists/" + id + "?type=series";
        case VideoListLink::Kind::WatchLater:
            break;
    }
    return std::string(siteUrl) + "/watchlater";
}

std::string_view VideoListTypeName(VideoListLink::Kind kind) {
    switch (kind) {
        case VideoListLink::Kind::Favourites:
            return "favorites";
        case VideoListLink::Kind::Uploads:
            return "uploads";
        case VideoListLink::Kind::Collection:
            return "collection";
        case VideoListLink::Kind::Series:
            return "series";
        case VideoListLink::Kind::WatchLater:
            break;
    }
    return "watchlater";
}

}  // namespace ferrodot::site
