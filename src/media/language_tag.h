#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// The ISO 639-2 code that media containers store for a subtitle tag of the site ("zh-Hans",
// "en-US", "ai-zh", "ja"): "chi", "eng", "jpn", ...; "und" for a tag it does not know.
std::string ContainerLanguage(std::string_view lan);

}  // namespace ferrodot
