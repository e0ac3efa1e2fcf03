#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// What the user asks of the streams beyond the quality. The fields go out only when they differ
// from the defaults (AVC, mp4), so the requests stay as they were unless the user chose
// otherwise; a service that does not know them ignores them.
struct StreamWishes {
    std::string codec{};      // "hevc" or "av1"; "" for AVC
    std::string container{};  // the output format when it is not "mp4": "mkv" holds richer audio

    bool operator==(const StreamWishes&) const = default;
};

// The wishes of the "编码优先" setting ("AVC", "HEVC", "AV1", any case) and the output format.
StreamWishes WishesOf(std::string_view codecSetting, std::string_view outputFormat);

}  // namespace ferrodot
