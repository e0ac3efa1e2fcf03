#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "site/site_api.h"

namespace ferrodot::site {

// No video's comment file holds more; the rest of a larger one is ignored.
inline constexpr std::size_t kMaxDanmakuComments = 50000;

// The comments of the site's danmaku XML: each <d p="time,mode,size,color,...">text</d>, the
// text with its character references decoded. Elements whose attribute does not start with a
// time and a mode are left out, so a broken file gives what it holds of readable comments.
[[nodiscard]] std::vector<DanmakuComment> ReadDanmakuXml(std::string_view xml);

}  // namespace ferrodot::site
