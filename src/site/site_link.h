#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot::site {

// What a link names on the site.
struct SiteLink {
    enum class Kind { Video, Season, Episode, Media, Short };
    Kind kind = Kind::Video;
    std::int64_t avid = 0;  // Video: from an av id, or derived from the BV id
    std::string bvid;       // Video: as written in the link, when it had one
    int part = 1;           // Video: from ?p=N, as written (may be 0 or beyond the parts)
    std::int64_t id = 0;    // Season, Episode, Media: the number after ss, ep or md
    std::string shortPath;  // Short: the path after the short-link host, starting with "/"
};

// Reads a link of the site (any host ending in "bilibili.com", `siteHost`, or the short-link
// host b23.tv) or a bare BV or av id. nullopt when it names nothing the site serves.
[[nodiscard]] std::optional<SiteLink> ParseSiteLink(std::string_view link,
                                                    std::string_view siteHost);

// The host of an address (lower-case, without port); "" when it has no scheme and host.
std::string HostOf(std::string_view url);

}  // namespace ferrodot::site
