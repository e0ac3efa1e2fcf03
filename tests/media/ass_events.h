#pragma once

#include <string>
#include <vector>

namespace ferrodot::test {

// One Dialogue line of an ASS script, read back the way a player reads it.
struct AssEvent {
    int layer = 0;
    double start = 0;  // seconds
    double end = 0;
    std::string overrides;  // the text of the leading {...} block
    std::string text;       // after it
    bool moves = false;     // \move(x1,y,x2,y): a scrolling line
    double x1 = 0, x2 = 0, y = 0;
    int align = 7;
    int fontSize = 0;  // \fs, else the style's
};

struct AssScript {
    int playResX = 0;
    int playResY = 0;
    int styleFontSize = 0;
    std::vector<AssEvent> events;
};

// Reads the parts of a script that the danmaku writer uses; fails the test on a malformed line.
AssScript ReadAssScript(const std::string& text);

}  // namespace ferrodot::test
