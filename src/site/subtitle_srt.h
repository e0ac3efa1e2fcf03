#pragma once

#include <optional>
#include <string>

#include "site/site_json.h"

namespace ferrodot::site {

// "HH:MM:SS,mmm" for a time in seconds: milliseconds rounded, negative or unreadable times as 0.
std::string SrtTime(double seconds);

// The cues of a subtitle file (`body`: [{from, to, content}], seconds; a missing from is 0) as
// SRT text: numbered from 1, a blank line after each. nullopt when there is no body array.
std::optional<std::string> SubtitleFileToSrt(const Json& file);

}  // namespace ferrodot::site
