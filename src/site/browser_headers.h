#pragma once

#include <string>

#include "site/site_api.h"

namespace ferrodot::site {

// The site answers web requests as it answers a browser on its own pages.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// Time-out of one request to the site, for the whole transfer.
inline constexpr long kSiteTimeoutSeconds = 15;

// The header lines of every request to the site: the browser User-Agent and the site as Referer.
inline std::string BrowserHeaders(const SiteEndpoints& endpoints) {
    return std::string("User-Agent: ") + kBrowserUserAgent + "\r\nReferer: " + endpoints.site + "/";
}

}  // namespace ferrodot::site
