#include "service_client/listing_layout.h"

#include <algorithm>
#include <cmath>

#include "net/text_encoding.h"
#include "service_client/answer_fields.h"

namespace ferrodot {

namespace {

std::string CleanText(std::string_view text, std::size_t maxBytes, bool keepLineBreaks) {
    std::string out(Utf8Prefix(text, maxBytes));
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (keepLineBreaks && c == '\n') continue;
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

VideoRow RowFor(long long number, std::string_view title, const ListEntry& entry) {
    return VideoRow{
        .id = std::to_string(number),
        .title = OneLineText(title),
        .cid = OneLineText(entry.cid),
        .avid = OneLineText(entry.avid),
        .bvid = OneLineText(entry.bvid),
    };
}

}  // namespace

std::string OneLineText(std::string_view text, std::size_t maxBytes) {
    return CleanText(text, maxBytes, false);
}

std::string MessageText(std::string_view text, std::size_t maxBytes) {
    return CleanText(text, maxBytes, true);
}

ListingLayout LayOutListing(const JsonDocument& json, bool autoTitle) {
    ListingLayout layout;
    const long long videos = ClampedInteger(json.GetNumber("data.videos"), kMaxVideoRows);
    const bool season = json.GetText("data.bangumi") == "true";
    const bool film = std::fabs(json.GetNumber("data.total") - 1) <= 1e-7;
    const std::string title = BoundedName(json.GetText("data.title"));

    if (videos > 1 || (season && !film)) {
        // Only the entries the list really holds become rows.
        const long long rows = std::min(videos, json.Count("data.list"));
        layout.rows.reserve(static_cast<std::size_t>(std::max(rows, 0LL)));
        for (long long i = 1; i <= rows; ++i) {
            const ListEntry entry = ReadListEntry(json, i - 1);
            layout.rows.push_back(
                RowFor(i, autoTitle ? title + " " + entry.name : entry.name, entry));
        }
    } else {
        layout.rows.push_back(RowFor(1, title, ReadListEntry(json, 0)));
        layout.noParts = videos == 0;
    }

    const long long part = ClampedInteger(json.GetNumber("data.part"), kMaxVideoRows + 1) - 1;
    if (part >= 0 && part < static_cast<long long>(layout.rows.size()))
        layout.selectedRow = static_cast<std::size_t>(part);
    return layout;
}

}  // namespace ferrodot
