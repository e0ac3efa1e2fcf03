#pragma once

#include <string>
#include <string_view>

namespace ferrodot::site {

// Whether a subtitle file may be fetched from `url`: https on a host ending in ".hdslb.com" or
// ".bilibili.com" (default port), or exactly the scheme, host and port of `apiBase`. Never a
// file, never another host, never an address with user information. A protocol-relative
// address counts as https.
bool IsAllowedSubtitleUrl(std::string_view url, std::string_view apiBase);

// `url` with "https:" in front when it starts with "//".
std::string WithHttpsScheme(std::string_view url);

}  // namespace ferrodot::site
