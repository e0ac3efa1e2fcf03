#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "site/site_json.h"

namespace ferrodot::site {

// The path that hands a new visitor the ids a browser keeps as cookies (buvid3, buvid4).
inline constexpr const char* kBrowserIdsPath = "/x/frontend/finger/spi";

// The longest id taken; the site's own are well under a hundred bytes.
inline constexpr std::size_t kMaxBrowserIdBytes = 256;

// "buvid3=…; buvid4=…" from an answer {code 0, data{b_3, b_4}} (buvid4 only when given);
// nullopt without a usable b_3, or when either id is oversized or could not travel as a cookie.
[[nodiscard]] std::optional<std::string> ReadBrowserIds(const Json& answer);

}  // namespace ferrodot::site
