#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/json_document.h"
#include "service_client/answer_fields.h"
#include "service_client/list_page.h"
#include "service_client/media_answers.h"

namespace ferrodot {

// Entries of one answer's list that are read; every walk over them stops well before.
inline constexpr long long kMaxListEntries = 100000;

// What the listing, season and stream answers say about one work (a video, a season, a page of
// a list): they share one form. Numbers stay as written; each walk bounds them itself.
struct WorkAnswer {
    std::string note;          // `api_msg`, the service's announcement
    std::string title;         // bounded
    std::string seasonId;      // `data.season_id` as text
    bool season = false;       // `data.bangumi` reads "true", as the value or as text
    bool seasonValue = false;  // `data.bangumi` is the value true itself
    double videos = 0;
    double total = 0;
    double part = 0;                 // the part the link named, from 1
    long long listed = 0;            // elements of `data.list`
    std::vector<ListEntry> entries;  // its first kMaxListEntries
    SeriesDetails series;
    StreamAnswer streams;
    int quality = 0;          // the quality the streams have
    std::string qualityNote;  // why it is below the one asked for
    ListPageAnswer list;      // empty unless the work is a page of a list

    // Entry `index` (from 0); an empty one beyond those read.
    [[nodiscard]] ListEntry Entry(long long index) const;
};

// `siteUrl` makes a list's video page from its BV id when the answer gives no usable address.
[[nodiscard]] WorkAnswer ReadWorkAnswer(const JsonDocument& json, std::string_view siteUrl);

}  // namespace ferrodot
