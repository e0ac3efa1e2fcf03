/*
 * Copies the fields the program needs from a parsed service answer into plain structs, addressing
 * them by path strings. On the way it limits what an answer can impose: long names are cut, ids
 * that are not plain become empty, and the subtitle count is capped. The functions share no state.
 */
#include "service_client/answer_fields.h"

#include <algorithm>
#include <cmath>

#include "net/ascii_text.h"
#include "net/text_encoding.h"

namespace ferrodot {

std::string BoundedName(std::string_view text) {
    return std::string(Utf8Prefix(text, kMaxAnswerNameBytes));
}

std::string ListEntryPath(long long index, std::string_view field) {
    std::string path = "data.list[" + std::to_string(index) + "].";
    path += field;
    return path;
}

ListEntry ReadListEntry(const JsonDocument& json, long long index) {
    // These ids name files, go into addresses and into the record lines: what is not a plain
    // number is refused here, before anything uses it.
    auto id = [&](std::string_view field) {
        std::string text = json.GetText(ListEntryPath(index, field));
        // A refused id leaves its field empty; the entry itself is still returned with its other
        // fields.
        return IsPlainId(text) ? text : std::string();
    };
    return ListEntry{
        .name = BoundedName(json.GetText(ListEntryPath(index, "name"))),
        .cid = id("cid"),
        .avid = id("avid"),
        .bvid = json.GetText(ListEntryPath(index, "bvid")),
        .episodeId = id("episode_id"),
    };
}

std::vector<SubtitleEntry> ReadSubtitles(const JsonDocument& json, std::string_view arrayPath) {
    // An array of 5000 elements gives 200 entries; a count of zero gives an empty list.
    const long long count =
        std::min<long long>(json.Count(arrayPath), static_cast<long long>(kMaxSubtitles));
    std::vector<SubtitleEntry> entries;
    for (long long k = 0; k < count; ++k) {
        const std::string element = std::string(arrayPath) + "[" + std::to_string(k) + "].";
        entries.push_back({json.GetText(element + "lan"), json.GetText(element + "subtitle_url")});
    }
    return entries;
}

StreamAnswer ReadStreams(const JsonDocument& json) {
    StreamAnswer answer;
    answer.title = BoundedName(json.GetText("data.title"));
    // The presence of the field decides, not its text: with an empty mirror the dash addresses
    // stay unread and videoUrl is empty, so a caller has to check videoUrl as well.
    answer.mirror = json.Exists("data.mirror");
    if (answer.mirror) {
        answer.videoUrl = json.GetText("data.mirror");
    } else {
        answer.videoUrl = json.GetText("data.dash.video.url");
        answer.audioUrl = json.GetText("data.dash.audio.url");
    }
    if (json.Exists("data.subtitles")) answer.subtitles = ReadSubtitles(json, "data.subtitles");
    return answer;
}

long long ClampedInteger(double value, long long limit) {
    // NaN has to go first: std::clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    const double bound = static_cast<double>(limit);
    // Clamping comes before the cast because converting an out-of-range double is undefined. With
    // limit 100, 250.7 gives 100 and -3.9 gives -3. The limit must not be negative, or the bounds
    // would be reversed.
    return static_cast<long long>(std::trunc(std::clamp(value, -bound, bound)));
}

}  // namespace ferrodot
