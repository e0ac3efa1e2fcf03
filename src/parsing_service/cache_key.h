#pragma once

#include <string>
#include <string_view>

namespace ferrodot::parsing {

// The key under which an answer for `link` asked with `cookie` is kept: the cookie enters only
// as a SHA-256 digest, so the cache never holds it in the clear. `extra` tells apart answers of
// the same link (a part, a quality).
std::string CacheKey(std::string_view link, std::string_view cookie, std::string_view extra = {});

}  // namespace ferrodot::parsing
