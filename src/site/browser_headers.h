#pragma once

#include <string>
#include <string_view>

#include "site/site_api.h"

namespace ferrodot::site {

// The site answers web requests as it answers a browser on its own pages; it refuses stream
// requests from browsers it takes for outdated. The one place to bump the version.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/134.0.0.0 Safari/537.36";

// Time-out of one request to the site, for the whole transfer.
inline constexpr long kSiteTimeoutSeconds = 15;

// The header lines of every request to the site, as its own pages send them: the browser
// User-Agent, the site as Referer and as Origin.
inline std::string BrowserHeaders(const SiteEndpoints& endpoints,
                                  std::string_view userAgent = kBrowserUserAgent) {
    return "User-Agent: " + std::string(userAgent) + "\r\nReferer: " + endpoints.site +
           "/\r\nOrigin: " + endpoints.site;
}

}  // namespace ferrodot::site
