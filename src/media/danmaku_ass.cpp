#include "media/danmaku_ass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>

#include "media/video_time.h"

namespace ferrodot {
namespace {

constexpr double kNormalFontShare = 1.0 / 22;
constexpr int kNormalSize = 25;
constexpr int kSmallestFont = 8;
constexpr std::size_t kLongestText = 200;  // bytes; longer comments are cut

constexpr int kLargestPicture = 16384;  // pixels a side

// Times are whole centiseconds, as the script writes them, so the layout is decided on the
// very times a player reads. Bounded first: a double beyond the integers has no conversion.
long long Centiseconds(double seconds) {
    const double bounded = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, kLongestVideoSeconds);
    return static_cast<long long>(std::floor(bounded * 100));
}

std::string AssTime(long long cs) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60,
                  cs / 100 % 60, cs % 100);
    return text;
}

// &HBBGGRR& of an RGB colour.
std::string AssColour(std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "&H%02X%02X%02X&", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return text;
}

// The text as one line of script text: override braces and backslashes become their full-width
// forms, line breaks and control characters blanks. Cut at a character boundary.
std::string ScriptText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < kLongestText; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '{') {
            out += "\xEF\xBD\x9B";  // ｛
        } else if (byte == '}') {
            out += "\xEF\xBD\x9D";  // ｝
        } else if (byte == '\\') {
            out += "\xEF\xBC\xBC";  // ＼
        } else if (byte < 0x20 || byte == 0x7F) {
            out += ' ';
        } else {
            out += static_cast<char>(byte);
        }
    }
    // Drop a character the cut split.
    std::size_t end = out.size();
    std::size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0 && static_cast<unsigned char>(out[start - 1]) >= 0xC0) {
        const auto lead = static_cast<unsigned char>(out[start - 1]);
        const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (end - (start - 1) < want) out.resize(start - 1);
    }
    return out;
}

// A line of lanes, each remembering the last comment placed in it.
struct ScrollOccupant {
    long long start = -1;  // centiseconds; -1: never used
    double width = 0;
    double speed = 0;  // pixels per centisecond
};

class Placer {
  public:
    explicit Placer(const DanmakuLayout& layout)
        : layout_(layout),
          laneHeight_(DanmakuFontPixels(kNormalSize, layout.height, layout.fontScale) + 2),
          scrollLanes_(
              std::max(1, static_cast<int>(layout.height * layout.scrollShare) / laneHeight_)),
          fixedLanes_(std::max(1, layout.height / 2 / laneHeight_)),
          scrollDuration_(std::max(1LL, Centiseconds(layout.scrollSeconds))),
          fixedDuration_(std::max(1LL, Centiseconds(layout.fixedSeconds))),
          scroll_(static_cast<std::size_t>(scrollLanes_)),
          top_(static_cast<std::size_t>(fixedLanes_), -1),
          bottom_(static_cast<std::size_t>(fixedLanes_), -1) {}

    // The event line of one comment, or nullopt when it is left out.
    std::optional<std::string> Place(const DanmakuComment& comment) {
        const bool scrolling = (comment.mode >= 1 && comment.mode <= 3) || comment.mode == 6;
        const bool top = comment.mode == 5;
        const bool bottom = comment.mode == 4;
        if (!scrolling && !top && !bottom) return std::nullopt;
        const std::string text = ScriptText(comment.text);
        if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;

        const long long start = Centiseconds(comment.time);
        while (!visible_.empty() && *visible_.begin() <= start) visible_.erase(visible_.begin());
        if (static_cast<int>(visible_.size()) >= layout_.maxOnScreen) return std::nullopt;

        const int font = DanmakuFontPixels(comment.size, layout_.height, layout_.fontScale);
        const int lanes = std::max(1, (font + laneHeight_ - 1) / laneHeight_);
        const int width = DanmakuTextWidth(text, font);
        std::string position;
        long long end = 0;
        if (scrolling) {
            const double speed =
                static_cast<double>(layout_.width + width) / static_cast<double>(scrollDuration_);
            const std::optional<int> lane = FreeScrollLanes(start, speed, lanes);
            if (!lane) return std::nullopt;
            for (int k = 0; k < lanes; ++k)
                scroll_[static_cast<std::size_t>(*lane) + static_cast<std::size_t>(k)] = {
                    start, static_cast<double>(width), speed};
            const int y = *lane * laneHeight_;
            position = "\\move(" + std::to_string(layout_.width) + "," + std::to_string(y) + "," +
                       std::to_string(-width) + "," + std::to_string(y) + ")";
            end = start + scrollDuration_;
        } else {
            std::vector<long long>& ends = top ? top_ : bottom_;
            const std::optional<int> lane = FreeFixedLanes(ends, start, lanes);
            if (!lane) return std::nullopt;
            end = start + fixedDuration_;
            for (int k = 0; k < lanes; ++k)
                ends[static_cast<std::size_t>(*lane) + static_cast<std::size_t>(k)] = end;
            const int x = layout_.width / 2;
            // A top line hangs from its lane; a bottom line stands on its lane.
            const int y = top ? *lane * laneHeight_ : layout_.height - *lane * laneHeight_;
            position = std::string(top ? "\\an8" : "\\an2") + "\\pos(" + std::to_string(x) + "," +
                       std::to_string(y) + ")";
        }
        visible_.insert(end);
        return "Dialogue: " + std::string(scrolling ? "0" : "1") + "," + AssTime(start) + "," +
               AssTime(end) + ",Danmaku,,0,0,0,,{" + position + Overrides(comment, font) + "}" +
               text;
    }

  private:
    // Lane k is free for a line entering at `start` when the last line in it has fully entered
    // with a gap behind it, and this one cannot catch up with it before it has left.
    bool ScrollLaneFree(int k, long long start, double speed) const {
        const ScrollOccupant& last = scroll_[static_cast<std::size_t>(k)];
        if (last.start < 0) return true;
        const double gap = laneHeight_ / 2.0;
        const double since = static_cast<double>(start - last.start);
        const bool entered = last.speed * since >= last.width + gap;
        const double lastLeaves = static_cast<double>(last.start + scrollDuration_);
        const double reachesLeftEdge = static_cast<double>(start) + (layout_.width - gap) / speed;
        return entered && reachesLeftEdge >= lastLeaves;
    }

    std::optional<int> FreeScrollLanes(long long start, double speed, int lanes) const {
        for (int first = 0; first + lanes <= scrollLanes_; ++first) {
            bool free = true;
            for (int k = first; k < first + lanes && free; ++k)
                free = ScrollLaneFree(k, start, speed);
            if (free) return first;
        }
        return std::nullopt;
    }

    std::optional<int> FreeFixedLanes(const std::vector<long long>& ends, long long start,
                                      int lanes) const {
        for (int first = 0; first + lanes <= fixedLanes_; ++first) {
            bool free = true;
            for (int k = first; k < first + lanes && free; ++k)
                free = ends[static_cast<std::size_t>(k)] <= start;
            if (free) return first;
        }
        return std::nullopt;
    }

    std::string Overrides(const DanmakuComment& comment, int font) const {
        std::string out;
        if (font != DanmakuFontPixels(kNormalSize, layout_.height, layout_.fontScale))
            out += "\\fs" + std::to_string(font);
        const std::uint32_t rgb = comment.color & 0xFFFFFF;
        if (rgb != 0xFFFFFF) out += "\\c" + AssColour(rgb);
        // Dark text gets a light outline, or it would vanish in its own shadow.
        const double luma = 0.299 * double(rgb >> 16) + 0.587 * double((rgb >> 8) & 0xFF) +
                            0.114 * double(rgb & 0xFF);
        if (luma < 48) out += "\\3c&HFFFFFF&";
        return out;
    }

    const DanmakuLayout& layout_;
    const int laneHeight_;
    const int scrollLanes_;
    const int fixedLanes_;
    const long long scrollDuration_;
    const long long fixedDuration_;
    std::vector<ScrollOccupant> scroll_;
    std::vector<long long> top_;        // end of the last line per lane
    std::vector<long long> bottom_;     // counted from the bottom
    std::multiset<long long> visible_;  // ends of the comments on the picture
};

}  // namespace

int DanmakuFontPixels(int size, int height, double fontScale) {
    const double pixels =
        std::clamp(size, 1, 200) * height * kNormalFontShare * fontScale / kNormalSize;
    return std::max(kSmallestFont, static_cast<int>(std::lround(pixels)));
}

int DanmakuTextWidth(std::string_view text, int fontPixels) {
    double width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            width += fontPixels * 0.5;
        } else if ((byte & 0xC0) != 0x80) {
            width += fontPixels;  // the first byte of a wider character
        }
    }
    return static_cast<int>(std::ceil(width));
}

std::string DanmakuToAss(std::vector<DanmakuComment> comments, const DanmakuLayout& given) {
    DanmakuLayout layout = given;
    layout.width = std::clamp(layout.width, 16, kLargestPicture);
    layout.height = std::clamp(layout.height, 16, kLargestPicture);
    const int font = DanmakuFontPixels(kNormalSize, layout.height, layout.fontScale);
    const int outline = std::max(1, font / 25);

    std::string script =
        "[Script Info]\n"
        "; Danmaku as subtitles\n"
        "Title: Danmaku\n"
        "ScriptType: v4.00+\n"
        "PlayResX: " +
        std::to_string(layout.width) +
        "\n"
        "PlayResY: " +
        std::to_string(layout.height) +
        "\n"
        "WrapStyle: 2\n"
        "ScaledBorderAndShadow: yes\n"
        "\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Danmaku," +
        layout.font + "," + std::to_string(font) +
        ",&H33FFFFFF,&H33FFFFFF,&H33000000,&H33000000,0,0,0,0,100,100,0,0,1," +
        std::to_string(outline) +
        ",0,7,0,0,0,1\n"
        "\n"
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

    // Dropped before sorting, as NaN has no place in any order.
    const double end = VideoEnd(layout.videoSeconds);
    std::erase_if(comments, [end](const auto& c) { return !IsVideoMoment(c.time, end); });
    std::stable_sort(comments.begin(), comments.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    Placer placer(layout);
    for (const DanmakuComment& comment : comments) {
        if (auto line = placer.Place(comment)) script += *line + "\n";
    }
    return script;
}

}  // namespace ferrodot
