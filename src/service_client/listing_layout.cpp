/*
 * Turns a listing answer that has already been read into the rows of the video list. LayOutListing
 * first chooses between one row per entry and a single row for the whole work, then matches the
 * answer's part against the rows it has built. Cell text passes through CleanText on its way into
 * a row.
 */
#include "service_client/listing_layout.h"

#include <algorithm>
#include <cmath>

#include "net/text_encoding.h"
#include "service_client/answer_fields.h"

namespace ferrodot {

namespace {

// Cuts first and then replaces byte for byte, so the result never grows past maxBytes. Bytes from
// 0x80 up stay as they are, which keeps multi-byte characters whole.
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

ListingLayout LayOutListing(const WorkAnswer& work, bool autoTitle) {
    ListingLayout layout;
    const long long videos = ClampedInteger(work.videos, kMaxVideoRows);
    const bool film = std::fabs(work.total - 1) <= 1e-7;

    // A season with one video so far but a total of 12 still becomes a list; with a total of 1 it
    // is a film and gets the single row.
    if (videos > 1 || (work.season && !film)) {
        // Only the entries the list really holds become rows.
        const long long rows = std::min(videos, work.listed);
        // A negative count would turn into a huge size in the cast.
        layout.rows.reserve(static_cast<std::size_t>(std::max(rows, 0LL)));
        for (long long i = 1; i <= rows; ++i) {
            const ListEntry entry = work.Entry(i - 1);
            layout.rows.push_back(
                RowFor(i, autoTitle ? work.title + " " + entry.name : entry.name, entry));
        }
    } else {
        layout.rows.push_back(RowFor(1, work.title, work.Entry(0)));
        layout.noParts = videos == 0;
    }

    // Parts count from 1 and rows from 0: part 3 selects row 2, while part 0 gives -1 and selects
    // nothing.
    const long long part = ClampedInteger(work.part, kMaxVideoRows + 1) - 1;
    if (part >= 0 && part < static_cast<long long>(layout.rows.size()))
        layout.selectedRow = static_cast<std::size_t>(part);
    return layout;
}

}  // namespace ferrodot
