#pragma once

#include <cstddef>
#include <string_view>

namespace ferrodot::site {

// Whether `text` can travel as the value of a cookie this client adds: not empty, at most
// `maxBytes`, printable ASCII without blanks, quotes, backslashes, ";" or ",". A longer value
// would make every request's headers too large for the site.
[[nodiscard]] bool IsCookieValue(std::string_view text, std::size_t maxBytes);

}  // namespace ferrodot::site
