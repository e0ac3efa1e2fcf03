#include "site/site_link.h"

#include <algorithm>

#include "net/ascii_text.h"
#include "site/bv_id.h"
#include "site/site_json.h"

namespace ferrodot::site {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The number right after `prefix` at the start of `text` ("ss123abc" with "ss" -> 123).
std::optional<std::int64_t> NumberAfter(std::string_view text, std::string_view prefix) {
    if (!StartsWithNoCase(text, prefix)) return std::nullopt;
    text.remove_prefix(prefix.size());
    std::size_t length = 0;
    while (length < text.size() && IsDigit(text[length])) ++length;
    return ParseDecimalId(text.substr(0, length));
}

// A bare or path-segment video id: "BV1xxxxxxxxx" or "av123".
std::optional<SiteLink> VideoId(std::string_view segment) {
    SiteLink link;
    if (StartsWithNoCase(segment, "bv1") && segment.size() >= 12) {
        const std::string_view id = segment.substr(0, 12);
        if (segment.size() > 12 && IsAlnum(segment[12])) return std::nullopt;
        const auto avid = BvToAv(id);
        if (!avid) return std::nullopt;
        link.avid = *avid;
        link.bvid = "BV1" + std::string(id.substr(3));
        return link;
    }
    const auto avid = NumberAfter(segment, "av");
    if (!avid) return std::nullopt;
    link.avid = *avid;
    return link;
}

// The part a link asks for with ?p=N; 1 without one. Any number is taken, 0 and numbers far
// beyond any video included, so that the listing can refuse a part the video does not have.
int PartFromQuery(std::string_view query) {
    constexpr int kBeyondAnyVideo = 1000000;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, 2) == "p=" && pair.size() > 2) {
            int part = 0;
            for (char c : pair.substr(2)) {
                if (!IsDigit(c)) return 1;
                part = std::min(part * 10 + (c - '0'), kBeyondAnyVideo);
            }
            return part;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return 1;
}

// The link's path segments after the host, matched against the forms the site uses.
std::optional<SiteLink> FromPath(std::string_view path, std::string_view query) {
    std::string_view segments[4];
    std::size_t count = 0;
    while (!path.empty() && count < 4) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        if (!segment.empty()) segments[count++] = segment;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    if (count >= 2 && EqualsNoCase(segments[0], "video")) {
        auto link = VideoId(segments[1]);
        if (link) link->part = PartFromQuery(query);
        return link;
    }
    if (count >= 3 && EqualsNoCase(segments[0], "bangumi")) {
        SiteLink link;
        const std::string_view kind = segments[1];
        const std::string_view id = segments[2];
        std::optional<std::int64_t> number;
        if (EqualsNoCase(kind, "play") && (number = NumberAfter(id, "ss"))) {
            link.kind = SiteLink::Kind::Season;
        } else if (EqualsNoCase(kind, "play") && (number = NumberAfter(id, "ep"))) {
            link.kind = SiteLink::Kind::Episode;
        } else if (EqualsNoCase(kind, "media") && (number = NumberAfter(id, "md"))) {
            link.kind = SiteLink::Kind::Media;
        } else {
            return std::nullopt;
        }
        link.id = *number;
        return link;
    }
    return std::nullopt;
}

bool IsSiteHost(std::string_view host, std::string_view siteHost) {
    return host == "bilibili.com" ||
           (host.size() > 13 && host.substr(host.size() - 13) == ".bilibili.com") ||
           (!siteHost.empty() && host == siteHost);
}

}  // namespace

std::string HostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string_view::npos) return {};
    if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos)
        rest = rest.substr(0, colon);
    return AsciiLowered(rest);
}

std::optional<SiteLink> ParseSiteLink(std::string_view link, std::string_view siteHost) {
    link = Trim(link, kSpaceAndControls);
    if (link.size() > 4096) return std::nullopt;
    if (auto bare = VideoId(link); bare && link.find_first_of("/?") == std::string_view::npos) {
        return bare;
    }
    std::string withScheme(link);
    if (withScheme.find("://") == std::string::npos) withScheme = "https://" + withScheme;
    if (!StartsWithNoCase(withScheme, "https://") && !StartsWithNoCase(withScheme, "http://"))
        return std::nullopt;
    const std::string host = HostOf(withScheme);
    const std::size_t hostStart = withScheme.find("://") + 3;
    std::string_view rest = std::string_view(withScheme).substr(hostStart);
    const std::size_t pathStart = rest.find_first_of("/?#");
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t mark = rest.find('?');
    const std::string_view path = rest.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);

    if (host == "b23.tv") {
        if (path.size() < 2) return std::nullopt;
        for (char c : path.substr(1)) {
            if (!IsAlnum(c)) return std::nullopt;
        }
        SiteLink shortLink;
        shortLink.kind = SiteLink::Kind::Short;
        shortLink.shortPath = std::string(path);
        return shortLink;
    }
    if (!IsSiteHost(host, siteHost)) return std::nullopt;
    return FromPath(path, query);
}

}  // namespace ferrodot::site
