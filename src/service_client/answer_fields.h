#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/json_document.h"

namespace ferrodot {

// One part or episode of a listing (`data.list[i]`), ids as the service wrote them.
struct ListEntry {
    std::string name;  // bounded
    std::string cid;
    std::string avid;
    std::string bvid;
    std::string episodeId;
    std::string aired{};  // "YYYY-MM-DD" or "", read with the rest of a work's answer
};

// Titles and names taken from an answer are cut to this many bytes (at a character boundary)
// before anything combines or repeats them; no real title comes near it.
inline constexpr std::size_t kMaxAnswerNameBytes = 1024;

// A title or name of an answer, bounded as above.
std::string BoundedName(std::string_view text);

// "data.list[" + index + "]." + field, index from 0.
std::string ListEntryPath(long long index, std::string_view field);
[[nodiscard]] ListEntry ReadListEntry(const JsonDocument& json, long long index);

struct SubtitleEntry {
    std::string lan;          // "zh-Hans", "zh-Hant", "en", ...
    std::string subtitleUrl;  // address of the subtitle file
};

// No answer sensibly carries more subtitles than this; the rest are ignored.
inline constexpr std::size_t kMaxSubtitles = 200;

// The elements of the array at `arrayPath` ("data.subtitles", or "data" for a subtitle list).
[[nodiscard]] std::vector<SubtitleEntry> ReadSubtitles(const JsonDocument& json,
                                                       std::string_view arrayPath);

// The stream answer of one part.
struct StreamAnswer {
    std::string title;    // bounded
    bool mirror = false;  // a ready-made file is offered: videoUrl holds it, audioUrl is empty
    std::string videoUrl;
    std::string audioUrl;
    std::vector<SubtitleEntry> subtitles;
};

[[nodiscard]] StreamAnswer ReadStreams(const JsonDocument& json);

// A number of an answer cut to an integer, clamped to [-limit, limit]; NaN reads as 0.
long long ClampedInteger(double value, long long limit);

}  // namespace ferrodot
