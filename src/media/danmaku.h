#pragma once

#include <cstdint>
#include <string>

namespace ferrodot {

// One danmaku comment as the parsing service hands it on.
struct DanmakuComment {
    double time = 0;  // seconds into the video
    int mode = 1;     // 1-3 scrolling, 4 bottom, 5 top, 6 reverse; others are not drawn
    int size = 25;    // the site's font size; 25 is the normal one
    std::uint32_t color = 0xFFFFFF;  // RGB
    std::string text;
};

}  // namespace ferrodot
