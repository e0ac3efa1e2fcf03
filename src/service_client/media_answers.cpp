/*
 * Reads the extras of a work out of parsed JSON: series details, cover and chapters, and danmaku.
 * The readers address fields by path and bring numbers into range before narrowing them, because
 * the values come straight from the service. List lengths are capped before the loops start, so an
 * oversized answer is cut and not refused.
 */
#include "service_client/media_answers.h"

#include <algorithm>
#include <cmath>

#include "service_client/answer_fields.h"

namespace ferrodot {
namespace {

// Element("data.chapters", 2, "from") gives "data.chapters[2].from".
std::string Element(std::string_view array, long long index, std::string_view field) {
    std::string path(array);
    path += "[" + std::to_string(index) + "].";
    path += field;
    return path;
}

// Limits the value while it is still a double, since converting one that int cannot hold is
// undefined. With limit 100, 7.9 gives 7 and 1e12 gives 100; NaN and infinities give 0.
int SmallInteger(double value, int limit) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), double(-limit), double(limit)));
}

// "YYYY-MM-DD", else "".
std::string DateOnly(std::string text) {
    const bool date = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                      std::all_of(text.begin(), text.end(),
                                  [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    return date ? text : std::string();
}

// No date gives 0, the same value as an unknown year, so the two compare equal in
// ReadSeriesDetails.
int YearOfDate(const std::string& date) {
    return date.empty() ? 0 : std::stoi(date.substr(0, 4));
}

}  // namespace

SeriesDetails ReadSeriesDetails(const JsonDocument& json) {
    SeriesDetails details;
    const int year = SmallInteger(json.GetNumber("data.year"), 9999);
    details.year = year >= 1900 ? year : 0;
    details.premiered = DateOnly(json.GetText("data.premiered"));
    if (details.premiered.empty()) details.premiered = ReadAired(json, 0);
    if (details.year == 0 && YearOfDate(details.premiered) >= 1900)
        details.year = YearOfDate(details.premiered);
    // The service's year wins over the date: year 2019 with "2021-04-01" keeps 2019 and drops the
    // date. With no year given, the same date has already set the year to 2021 and stays.
    if (YearOfDate(details.premiered) != details.year) details.premiered.clear();
    details.cover = json.GetText("data.cover");
    details.plot = json.GetText("data.plot");
    return details;
}

std::string ReadAired(const JsonDocument& json, long long index) {
    // Only a date goes into a description file.
    return DateOnly(json.GetText(ListEntryPath(index, "aired")));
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
    // The count is raised to 0 before the cast, as a negative one would ask for an enormous
    // reservation.
    comments.reserve(static_cast<std::size_t>(std::max(0LL, count)));
    for (long long i = 0; i < count; ++i) {
        DanmakuComment comment;
        comment.time = json.GetNumber(Element("data", i, "time"));
        comment.mode = SmallInteger(json.GetNumber(Element("data", i, "mode")), 100);
        comment.size = SmallInteger(json.GetNumber(Element("data", i, "size")), 1000);
        const double color = json.GetNumber(Element("data", i, "color"));
        // The range test comes before the cast, so the conversion to an unsigned integer is always
        // defined. A negative, too large or non-finite colour becomes 0xFFFFFF.
        comment.color = std::isfinite(color) && color >= 0 && color <= 0xFFFFFF
                            ? static_cast<std::uint32_t>(color)
                            : 0xFFFFFF;
        comment.text = BoundedName(json.GetText(Element("data", i, "text")));
        comments.push_back(std::move(comment));
    }
    return comments;
}

}  // namespace ferrodot
