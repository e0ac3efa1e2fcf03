#pragma once

#include <string>
#include <vector>

#include "media/chapters.h"
#include "media/danmaku.h"
#include "net/json_document.h"

namespace ferrodot {

// What a media library shows of a listing (`data.year`, `data.premiered`, `data.cover`,
// `data.plot`); empty or 0 where the service says nothing. The year and the date are one date:
// without `data.premiered` the first entry's `aired` stands in when it is of that year, and a
// date of another year is left out.
struct SeriesDetails {
    int year = 0;
    std::string premiered;  // "YYYY-MM-DD"
    std::string cover;
    std::string plot;
};
[[nodiscard]] SeriesDetails ReadSeriesDetails(const JsonDocument& json);
// `data.list[index].aired`, "YYYY-MM-DD" or "".
[[nodiscard]] std::string ReadAired(const JsonDocument& json, long long index);

// The answer of the service's media_info kind: `data.cover` and `data.chapters`.
struct MediaDetails {
    std::string cover;
    std::vector<Chapter> chapters;
};
[[nodiscard]] MediaDetails ReadMediaDetails(const JsonDocument& json);

// The answer of the service's danmaku kind: the array `data`.
[[nodiscard]] std::vector<DanmakuComment> ReadDanmakuComments(const JsonDocument& json);

// No answer sensibly carries more; the rest is ignored.
inline constexpr long long kMaxChapters = 500;
inline constexpr long long kMaxDanmaku = 50000;

}  // namespace ferrodot
