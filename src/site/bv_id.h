#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot::site {

// The av number behind a "BV1" id of twelve characters; nullopt when it is not one.
std::optional<std::int64_t> BvToAv(std::string_view bvid);

// The "BV1" id of an av number (1 .. 2^51 - 1); empty outside that range.
std::string AvToBv(std::int64_t avid);

}  // namespace ferrodot::site
