/*
 * Gathers one answer into a WorkAnswer: single fields directly, list entries in a bounded loop,
 * and the series, streams and list page through their own readers.
 */
#include "service_client/work_answer.h"

#include <algorithm>

namespace ferrodot {

ListEntry WorkAnswer::Entry(long long index) const {
    // The range is tested in signed numbers before the cast, so a negative index cannot turn into
    // a huge one.
    if (index < 0 || index >= static_cast<long long>(entries.size())) return {};
    return entries[static_cast<std::size_t>(index)];
}

WorkAnswer ReadWorkAnswer(const JsonDocument& json, std::string_view siteUrl) {
    WorkAnswer work;
    work.note = json.GetText("api_msg");
    work.title = BoundedName(json.GetText("data.title"));
    work.seasonId = json.GetText("data.season_id");
    work.season = json.GetText("data.bangumi") == "true";
    work.seasonValue = json.GetText("data.bangumi", /*asJson=*/true) == "true";
    work.videos = json.GetNumber("data.videos");
    work.total = json.GetNumber("data.total");
    work.part = json.GetNumber("data.part");
    work.listed = json.Count("data.list");
    // `listed` keeps the full count while `entries` stops at the limit: with 150000 elements,
    // 100000 are read and Entry(120000) gives an empty entry.
    const long long read = std::min(work.listed, kMaxListEntries);
    work.entries.reserve(static_cast<std::size_t>(std::max(read, 0LL)));
    for (long long i = 0; i < read; ++i) {
        work.entries.push_back(ReadListEntry(json, i));
        work.entries.back().aired = ReadAired(json, i);
    }
    work.series = ReadSeriesDetails(json);
    work.streams = ReadStreams(json);
    work.quality = static_cast<int>(ClampedInteger(json.GetNumber("data.quality"), 1000));
    work.qualityNote = json.GetText("data.quality_note");
    work.list = ReadListPage(json, siteUrl);
    return work;
}

}  // namespace ferrodot
