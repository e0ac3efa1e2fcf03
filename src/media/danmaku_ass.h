#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/danmaku.h"

namespace ferrodot {

// How danmaku are laid out on the picture.
struct DanmakuLayout {
    int width = 1920;  // the video's picture, in pixels (16 to 16384); the script's own resolution
    int height = 1080;
    double videoSeconds = 0;   // the video's length; 0: unknown
    double scrollSeconds = 8;  // a scrolling line's way across the picture
    double fixedSeconds = 4;   // a top or bottom line's time on the picture
    double scrollShare = 0.8;  // the part of the height, from the top, that scrolling lines use
    double fontScale = 1.0;    // on top of the height rule
    int maxOnScreen = 60;      // density limit: comments visible at one moment
    std::string font = "Noto Sans CJK SC";
};

// The font size in pixels of a comment of the site's `size`: the normal size (25) is 1/22 of
// the picture's height, so the lines keep their look on any video; at least 8.
int DanmakuFontPixels(int size, int height, double fontScale = 1.0);

// A generous estimate of the drawn width of `text`: half the font size per ASCII character,
// the whole font size per other character.
int DanmakuTextWidth(std::string_view text, int fontPixels);

// The comments as an ASS subtitle script. Scrolling lines run right to left in lanes of the
// normal font's height, each placed in the topmost lanes where it never touches the line before
// it; top and bottom lines stand centred in lanes of their own until they end. A comment that
// finds no free lane, or would pass the density limit, is left out, as are the positioned and
// code comments and those whose time is no moment of the video (negative, not finite, at or
// after its end, or beyond any video's length when that is unknown).
std::string DanmakuToAss(std::vector<DanmakuComment> comments, const DanmakuLayout& layout);

}  // namespace ferrodot
