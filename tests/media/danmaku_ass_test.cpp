/*
 * Tests DanmakuToAss by reading its script back with ReadAssScript and measuring the lines as a
 * player would place them. BusyComments supplies a crowd large enough to fill the lanes, and
 * KeepApart and SharesRows decide whether two lines collide. The other tests cover the density
 * limit, font sizes, escaping and impossible times. The last one lets ffprobe count the lines, as
 * a check that does not rest on the tests' own reader.
 */
#include "media/danmaku_ass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ass_events.h"
#include "support/generated_media.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using test::AssEvent;
using test::AssScript;
using test::ReadAssScript;

// A crowded, varied evening of comments, the same on every run.
std::vector<DanmakuComment> BusyComments(int count, double seconds) {
    // A fixed seed and unsigned arithmetic that wraps the same way everywhere make the comments
    // repeatable. The low 8 bits are shifted out because they repeat soonest in such a generator.
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    const char* pieces[] = {"哈", "hahaha", "前方高能", "233", "！", "名场面", "awsl", "泪目"};
    // Half of the entries are mode 1, so scrolling lines crowd the lanes. Modes 7 and 8 are in the
    // mix although they must not be shown.
    const int modes[] = {1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8};
    const int sizes[] = {18, 25, 25, 25, 36};
    std::vector<DanmakuComment> comments;
    for (int i = 0; i < count; ++i) {
        DanmakuComment comment;
        // Times are whole milliseconds below the given length and come in no order, so the writer
        // has to sort them.
        comment.time = next(static_cast<std::uint32_t>(seconds * 1000)) / 1000.0;
        comment.mode = modes[next(std::size(modes))];
        comment.size = sizes[next(std::size(sizes))];
        comment.color = next(2) ? 0xFFFFFF : next(0x1000000);
        for (std::uint32_t k = 1 + next(6); k > 0; --k) comment.text += pieces[next(8)];
        comments.push_back(comment);
    }
    return comments;
}

// Movement is linear: from 1920 to -480 over 8 s, a line is at 720 after 4 s. The end must lie
// after the start.
double XAt(const AssEvent& e, double t) {
    return e.x1 + (e.x2 - e.x1) * (t - e.start) / (e.end - e.start);
}

// A line's box on the picture: scrolling lines hang from y, top lines too, bottom lines stand
// on it.
double Top(const AssEvent& e) {
    // With align 2, y is the lower edge: y 1080 and size 49 give a top of 1031.
    return e.align == 2 ? e.y - e.fontSize : e.y;
}

bool SharesRows(const AssEvent& a, const AssEvent& b) {
    // Lines that only touch do not share rows: a line of size 49 at y 0 and another at y 49 are
    // apart.
    return Top(a) < Top(b) + b.fontSize && Top(b) < Top(a) + a.fontSize;
}

// Two scrolling lines on the same rows and on screen together keep apart from the moment the
// later one enters until the earlier one has left: one is wholly right of the other throughout.
bool KeepApart(const AssEvent& a, const AssEvent& b) {
    const double from = std::max(a.start, b.start);
    const double to = std::min(a.end, b.end);
    if (from >= to) return true;
    // A scrolling line ends with its right edge at the left border, so -x2 is its width: an x2 of
    // -480 means 480 wide.
    const double wa = -a.x2;
    const double wb = -b.x2;
    auto bBehindA = [&](double t) { return XAt(b, t) >= XAt(a, t) + wa; };
    auto aBehindB = [&](double t) { return XAt(a, t) >= XAt(b, t) + wb; };
    // Both lines move linearly, so a gap that is open at both ends of the shared time is open all
    // through it. The order must be the same at both ends, or one line has passed through the
    // other.
    return (bBehindA(from) && bBehindA(to)) || (aBehindB(from) && aBehindB(to));
}

TEST(DanmakuAss, ScrollingLinesNeverOverlapInALaneAndFixedLinesNeverShareOne) {
    DanmakuLayout layout;
    layout.maxOnScreen = 1000;  // only the lanes limit here
    const AssScript script = ReadAssScript(DanmakuToAss(BusyComments(3000, 120), layout));
    std::vector<AssEvent> scrolling, top, bottom;
    for (const AssEvent& e : script.events) {
        if (e.moves) {
            scrolling.push_back(e);
            EXPECT_EQ(e.x1, 1920);
            EXPECT_LT(e.x2, 0);
            EXPECT_GE(e.y, 0);
            // Scrolling lines keep to the upper 80 percent of the picture, here 864 rows, with one
            // more allowed for rounding.
            EXPECT_LE(e.y + e.fontSize, 1080 * 0.8 + 1);
            EXPECT_NEAR(e.end - e.start, 8, 1e-9);
        } else {
            (e.align == 8 ? top : bottom).push_back(e);
            EXPECT_NEAR(e.end - e.start, 4, 1e-9);
            // Fixed lines are placed by their middle, half of 1920.
            EXPECT_EQ(e.x1, 960);
        }
    }
    // Dense enough that lanes fill up, so comments are dropped, and many are still shown.
    EXPECT_GT(scrolling.size(), 500u);
    EXPECT_LT(scrolling.size(), 2000u);
    EXPECT_GT(top.size(), 50u);
    EXPECT_GT(bottom.size(), 50u);
    for (std::size_t i = 0; i < scrolling.size(); ++i) {
        for (std::size_t j = i + 1; j < scrolling.size(); ++j) {
            const AssEvent& a = scrolling[i];
            const AssEvent& b = scrolling[j];
            if (!SharesRows(a, b)) continue;
            ASSERT_TRUE(KeepApart(a, b)) << a.text << " @" << a.start << " / " << b.text << " @"
                                         << b.start << " y " << a.y << "," << b.y;
        }
    }
    for (const auto* fixed : {&top, &bottom}) {
        for (std::size_t i = 0; i < fixed->size(); ++i) {
            for (std::size_t j = i + 1; j < fixed->size(); ++j) {
                const AssEvent& a = (*fixed)[i];
                const AssEvent& b = (*fixed)[j];
                // A line that starts just when another ends may take its place.
                const bool together = a.start < b.end && b.start < a.end;
                ASSERT_FALSE(together && SharesRows(a, b)) << a.text << " / " << b.text;
            }
        }
    }
}

TEST(DanmakuAss, KeepsToTheDensityLimit) {
    DanmakuLayout layout;
    layout.maxOnScreen = 12;
    const AssScript script = ReadAssScript(DanmakuToAss(BusyComments(3000, 60), layout));
    ASSERT_FALSE(script.events.empty());
    for (const AssEvent& probe : script.events) {
        // The number on screen can rise only when a line starts, so counting at the starts finds
        // the highest. A line that ends at that moment no longer counts.
        const auto visible = std::count_if(
            script.events.begin(), script.events.end(),
            [&](const AssEvent& e) { return e.start <= probe.start && probe.start < e.end; });
        ASSERT_LE(visible, 12) << "at " << probe.start;
    }
    // One hundred comments at the same second: 12 are kept and 88 dropped, not delayed.
    std::vector<DanmakuComment> burst(100, DanmakuComment{1.0, 1, 25, 0xFFFFFF, "同一秒"});
    EXPECT_EQ(ReadAssScript(DanmakuToAss(burst, layout)).events.size(), 12u);
}

TEST(DanmakuAss, FontSizeFollowsTheVideoHeight) {
    const std::vector<DanmakuComment> comments{{0.5, 1, 25, 0xFFFFFF, "普通"},
                                               {0.5, 1, 36, 0xFFFFFF, "大号"}};
    // Sizes follow the height: 49 at 1080 becomes 33 at 720 and 16 at 360. At 48 scaling alone
    // would give about 2, so both sizes stop at the least size, 8.
    struct Case {
        int width, height, normal, large;
    } cases[] = {{1920, 1080, 49, 71}, {1280, 720, 33, 47}, {640, 360, 16, 24}, {64, 48, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        DanmakuLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        const AssScript script = ReadAssScript(DanmakuToAss(comments, layout));
        EXPECT_EQ(script.playResX, c.width);
        EXPECT_EQ(script.playResY, c.height);
        EXPECT_EQ(script.styleFontSize, c.normal);
        ASSERT_GE(script.events.size(), 1u);
        EXPECT_EQ(script.events[0].fontSize, c.normal);
        // Both comments start together and compete for room, so the second is checked only if it
        // was placed.
        if (script.events.size() == 2) {
            EXPECT_EQ(script.events[1].fontSize, c.large);
        }
    }
}

TEST(DanmakuAss, TextCannotBreakOutOfItsLine) {
    // Modes 7 and 8 and the blank text give no line, which leaves the first and the last comment.
    const std::vector<DanmakuComment> comments{
        {1, 1, 25, 0x000000, "{\\b1\\pos(0,0)}加粗\\N换行\n第二行\r}"},
        {2, 7, 25, 0xFFFFFF, "[0,0,\"1-1\",4.5,\"定位弹幕\"]"},
        {3, 8, 25, 0xFFFFFF, "代码弹幕"},
        {4, 1, 25, 0xFFFFFF, "   "},
        {5, 5, 25, 0x00FF00, "绿色"}};
    const AssScript script = ReadAssScript(DanmakuToAss(comments, DanmakuLayout{}));
    ASSERT_EQ(script.events.size(), 2u);
    const AssEvent& escaped = script.events[0];
    // Braces and backslashes become their full-width forms, so a player finds no tag in them. A
    // line break would end the Dialogue line, so \n and \r become spaces.
    EXPECT_EQ(escaped.text, "｛＼b1＼pos(0,0)｝加粗＼N换行 第二行 ｝");
    EXPECT_NE(escaped.overrides.find("\\c&H000000&"), std::string::npos);
    // Black text gets a white outline, or it would be lost on a dark picture.
    EXPECT_NE(escaped.overrides.find("\\3c&HFFFFFF&"), std::string::npos);
    EXPECT_NE(script.events[1].overrides.find("\\c&H00FF00&"), std::string::npos);
    EXPECT_EQ(script.events[1].layer, 1);
}

TEST(DanmakuAss, TimesThatAreNoMomentOfTheVideoAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Lengths of 0, -1 and NaN all leave the end open, yet a limit remains: 30 hours is shown, 1e7
    // s is not. With a known length the end itself is outside: 59.99 of 60 is shown, 60 is not.
    const struct {
        double time;
        double videoSeconds;  // 0: unknown
        bool shown;
    } cases[] = {
        {1e300, 0, false},    {-1e300, 0, false}, {nan, 0, false}, {inf, 0, false},
        {-inf, 0, false},     {-0.5, 0, false},   {1e7, 0, false}, {9.2e16, 0, false},
        {30 * 3600, 0, true}, {59.99, 60, true},  {60, 60, false}, {61, 60, false},
        {1e300, 60, false},   {5, nan, true},     {5, -1, true},   {5, 1e300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " in " << c.videoSeconds);
        DanmakuLayout layout;
        layout.videoSeconds = c.videoSeconds;
        // The broken one among good ones, so that it cannot upset their order either.
        const std::vector<DanmakuComment> comments{{c.time, 1, 25, 0xFFFFFF, "测试"},
                                                   {2, 5, 25, 0xFFFFFF, "前"},
                                                   {1, 4, 25, 0xFFFFFF, "后"}};
        const std::string text = DanmakuToAss(comments, layout);
        const AssScript script = ReadAssScript(text);
        std::vector<std::string> texts;
        for (const AssEvent& e : script.events) texts.push_back(e.text);
        std::vector<std::string> expected{"后", "前"};
        // The good comments lie at 1 s and 2 s, so a shown case must be earlier or later than both
        // for this place to be right.
        if (c.shown) expected.insert(c.time < 1 ? expected.begin() : expected.end(), "测试");
        EXPECT_EQ(texts, expected) << text;
        for (const AssEvent& e : script.events) {
            if (e.text != "测试") continue;
            // Script times have two decimals, and the start is rounded down to them.
            EXPECT_NEAR(e.start, std::floor(c.time * 100) / 100, 1e-6);
            // The line keeps its 8 s even past the video's end: from 59.99 it runs to 67.99.
            EXPECT_NEAR(e.end - e.start, 8, 1e-6);
        }
    }
}

TEST(DanmakuAss, AMediaToolReadsEveryLine) {
    if (!test::kMediaToolsHere) GTEST_SKIP() << test::kNoMediaTools;
    test::TempDir dir;
    const std::string path = dir / "danmaku.ass";
    const std::string text = DanmakuToAss(BusyComments(400, 30), DanmakuLayout{});
    test::WriteFile(path, text);
    const std::size_t lines = ReadAssScript(text).events.size();
    ASSERT_GT(lines, 50u);
    EXPECT_EQ(test::CodecNames(path), "ass");
    // ffprobe prints one row for each packet, and a Dialogue line is one packet, so a line it
    // could not read would make the count too small.
    const std::string packets = test::RunAndCapture(
        {"ffprobe", "-v", "error", "-show_entries", "packet=pts", "-of", "csv=p=0", path});
    EXPECT_EQ(static_cast<std::size_t>(std::count(packets.begin(), packets.end(), '\n')), lines);
}

}  // namespace
}  // namespace ferrodot
