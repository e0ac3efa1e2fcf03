// Danmaku as an ASS script: whatever times, modes, sizes and texts the comments carry, every
// event is one line with well-formed times within the video.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "media/danmaku_ass.h"
#include "media/video_time.h"

namespace {

// Reads the next bytes of the input as one Number and drops them from the view. When fewer bytes
// are left than the type needs, the missing ones stay zero and the view ends up empty, so a short
// input still gives a value. The bytes are copied with memcpy because the input has no alignment
// to rely on.
template <class Number>
Number Take(std::string_view& bytes) {
    Number value{};
    const std::size_t n = std::min(sizeof value, bytes.size());
    std::memcpy(&value, bytes.data(), n);
    bytes.remove_prefix(n);
    return value;
}

// The length test comes first, so neither index can run past the text. `below` is exclusive: with
// 60, "59" passes and "60" does not.
bool TwoDigits(std::string_view text, std::size_t at, int below) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
        text[at + 1] > '9')
        return false;
    return (text[at] - '0') * 10 + (text[at + 1] - '0') < below;
}

// Centiseconds of an h:mm:ss.cc time: hours of digits only, minutes and seconds below 60.
std::optional<long long> AssTime(std::string_view time) {
    const std::size_t colon = time.find(':');
    // At least one and at most seven digits of hours, so the sum in centiseconds stays far inside
    // a long long.
    if (colon == 0 || colon == std::string_view::npos || colon > 7) return std::nullopt;
    long long hours = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (time[i] < '0' || time[i] > '9') return std::nullopt;
        hours = hours * 10 + (time[i] - '0');
    }
    // After the first colon come exactly the eight characters of mm:ss.cc, hence colon + 9. This
    // size test has to stay first, since it keeps the indexing after it within the text. For
    // 0:01:02.03 the colon is at 1, the size is 10, and the separators are at 4 and 7.
    if (time.size() != colon + 9 || time[colon + 3] != ':' || time[colon + 6] != '.' ||
        !TwoDigits(time, colon + 1, 60) || !TwoDigits(time, colon + 4, 60) ||
        !TwoDigits(time, colon + 7, 100))
        return std::nullopt;
    const auto at = [&](std::size_t i) { return (time[i] - '0') * 10 + (time[i + 1] - '0'); };
    // 0:01:02.03 gives ((0 * 60 + 1) * 60 + 2) * 100 + 3 = 6203.
    return ((hours * 60 + at(colon + 1)) * 60 + at(colon + 4)) * 100 + at(colon + 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    std::string_view bytes = fuzz::AsText(data, size);

    // The picture and the length, then per comment: time (a double's bytes), mode, size, colour
    // (3 bytes), the text's length and the text.
    DanmakuLayout layout;
    layout.width = Take<std::uint16_t>(bytes);
    layout.height = Take<std::uint16_t>(bytes);
    layout.videoSeconds = Take<double>(bytes);
    std::vector<DanmakuComment> comments;
    // 14 is the fixed part of a comment: 8 bytes of time, 1 of mode, 1 of size, 3 of colour and 1
    // of text length. A shorter tail is ignored.
    while (bytes.size() >= 14) {
        DanmakuComment comment;
        comment.time = Take<double>(bytes);
        comment.mode = Take<std::int8_t>(bytes);
        comment.size = Take<std::uint8_t>(bytes);
        comment.color = Take<std::uint8_t>(bytes);
        // The first byte becomes the top 8 of 24 bits: 0x12 followed by the number 0x3456 gives
        // 0x123456.
        comment.color = (comment.color << 16) | Take<std::uint16_t>(bytes);
        const std::size_t length = std::min<std::size_t>(Take<std::uint8_t>(bytes), bytes.size());
        comment.text = std::string(bytes.substr(0, length));
        bytes.remove_prefix(length);
        comments.push_back(std::move(comment));
    }

    const std::string script = DanmakuToAss(comments, layout);
    const std::string events =
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\n";
    // Everything after this header is read as events, so the loop below fails if the script puts
    // another section behind them.
    const std::size_t at = script.find(events);
    FUZZ_CHECK(at != std::string::npos);
    const double videoEnd = VideoEnd(layout.videoSeconds);
    std::size_t lines = 0;
    for (std::string_view rest = std::string_view(script).substr(at + events.size());
         !rest.empty();) {
        const std::size_t end = rest.find('\n');
        // The last event needs its newline too.
        FUZZ_CHECK(end != std::string_view::npos);
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        ++lines;
        // Dialogue: layer,start,end,Danmaku,,0,0,0,,{…}text
        FUZZ_CHECK(line.starts_with("Dialogue: 0,") || line.starts_with("Dialogue: 1,"));
        // 12 is the length of "Dialogue: 0,", which leaves the start time as the first field.
        const std::string_view fields = line.substr(12);
        const std::size_t comma = fields.find(',');
        FUZZ_CHECK(comma != std::string_view::npos);
        const std::size_t comma2 = fields.find(',', comma + 1);
        FUZZ_CHECK(comma2 != std::string_view::npos);
        const auto start = AssTime(fields.substr(0, comma));
        const auto stop = AssTime(fields.substr(comma + 1, comma2 - comma - 1));
        FUZZ_CHECK(start && stop && *start < *stop);
        // AssTime counts centiseconds, so the end of the video is scaled by 100. Only the start is
        // held to it; the stop just has to be later than the start.
        FUZZ_CHECK(static_cast<double>(*start) <= videoEnd * 100);
        FUZZ_CHECK(fields.substr(comma2).starts_with(",Danmaku,,0,0,0,,{"));
    }
    // A comment may yield no event but not two, so a line break in its text must not start a line
    // of its own.
    FUZZ_CHECK(lines <= comments.size());
    return 0;
}
