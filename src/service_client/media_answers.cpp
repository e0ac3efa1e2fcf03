#include "service_client/media_answers.h"

#include <algorithm>
#include <cmath>

#include "service_client/answer_fields.h"

namespace ferrodot {
namespace {

std::string Element(std::string_view array, long long index, std::string_view field) {
    std::string path(array);
    path += "[" + std::to_string(index) + "].";
    path += field;
    return path;
}

int SmallInteger(double value, int limit) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), double(-limit), double(limit)));
}

}  // namespace

SeriesDetails ReadSeriesDetails(const JsonDocument& json) {
    SeriesDetails details;
    const int year = SmallInteger(json.GetNumber("data.year"), 9999);
    details.year = year >= 1900 ? year : 0;
    details.cover = json.GetText("data.cover");
    details.plot = json.GetText("data.plot");
    return details;
}

std::string ReadAired(const JsonDocument& json, long long index) {
    std::string aired = json.GetText(ListEntryPath(index, "aired"));
    // Only a date goes into a description file.
    const bool date = aired.size() == 10 && aired[4] == '-' && aired[7] == '-' &&
                      std::all_of(aired.begin(), aired.end(),
                                  [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    return date ? aired : std::string();
}

MediaDetails ReadMediaDetails(const JsonDocument& json) {
    MediaDetails details;
    details.cover = json.GetText("data.cover");
    const long long count = std::min(json.Count("data.chapters"), kMaxChapters);
    for (long long i = 0; i < count; ++i) {
        details.chapters.push_back(
            {json.GetNumber(Element("data.chapters", i, "from")),
             json.GetNumber(Element("data.chapters", i, "to")),
             BoundedName(json.GetText(Element("data.chapters", i, "title")))});
    }
    return details;
}

std::vector<DanmakuComment> ReadDanmakuComments(const JsonDocument& json) {
    std::vector<DanmakuComment> comments;
    const long long count = std::min(json.Count("data"), kMaxDanmaku);
    comments.reserve(static_cast<std::size_t>(std::max(0LL, count)));
    for (long long i = 0; i < count; ++i) {
        DanmakuComment comment;
        comment.time = json.GetNumber(Element("data", i, "time"));
        comment.mode = SmallInteger(json.GetNumber(Element("data", i, "mode")), 100);
        comment.size = SmallInteger(json.GetNumber(Element("data", i, "size")), 1000);
        const double color = json.GetNumber(Element("data", i, "color"));
        comment.color = std::isfinite(color) && color >= 0 && color <= 0xFFFFFF
                            ? static_cast<std::uint32_t>(color)
                            : 0xFFFFFF;
        comment.text = BoundedName(json.GetText(Element("data", i, "text")));
        comments.push_back(std::move(comment));
    }
    return comments;
}

}  // namespace ferrodot
