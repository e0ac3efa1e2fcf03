// A view, season or media answer body as the site client lists a link from it.
#include "fuzz_support.h"
#include "site/listing_reader.h"
#include "site_check.h"

namespace {

using namespace ferrodot;
using site::Json;

// `video` tells which reader made the result, and the two promise different things. A failure is
// checked by `CheckedOk` and ends here, as it has no listing to look at.
void CheckListing(const site::SiteResult<site::Listing>& result, bool video) {
    if (!fuzz::CheckedOk(result)) return;
    const site::Listing& listing = result.Value();
    FUZZ_CHECK(listing.bangumi != video);
    FUZZ_CHECK(listing.part >= 1);
    FUZZ_CHECK(listing.total >= 0);
    // `part` counts from 1, so it may equal the number of entries. A season may list no entries,
    // and then there is nothing to bound it by.
    if (!listing.entries.empty())
        FUZZ_CHECK(static_cast<std::size_t>(listing.part) <= listing.entries.size());
    FUZZ_CHECK(fuzz::IsUtf8(listing.title) && fuzz::IsUtf8(listing.cover) &&
               fuzz::IsUtf8(listing.plot));
    if (video) {
        FUZZ_CHECK(!listing.entries.empty());
        // For a video the total is the number of entries listed; a season's total only has to be
        // non-negative.
        FUZZ_CHECK(listing.total == static_cast<int>(listing.entries.size()));
        FUZZ_CHECK(listing.seasonId == 0);
    } else {
        FUZZ_CHECK(listing.seasonId > 0);
    }
    for (const site::ListingEntry& entry : listing.entries) {
        FUZZ_CHECK(fuzz::IsUtf8(entry.name) && fuzz::IsUtf8(entry.bvid));
        FUZZ_CHECK(entry.published >= 0);
        if (video) FUZZ_CHECK(entry.cid > 0 && entry.avid > 0 && entry.episodeId == 0);
    }
}

// The ids a link could point at: the first and last main episode and the first of each section.
std::vector<std::int64_t> EpisodeIds(const Json& result) {
    // 0 and 1 are tried whatever the answer holds, so a season without a single episode is still
    // listed twice.
    std::vector<std::int64_t> ids = {0, 1};
    if (const Json* episodes = site::ArrayMember(&result, "episodes");
        episodes && !episodes->empty()) {
        // An id that cannot be read becomes 0 and repeats a case already in the list. A single
        // episode is both first and last, so its id is added twice, which only repeats a check.
        ids.push_back(site::IdMember(&episodes->front(), "id").value_or(0));
        ids.push_back(site::IdMember(&episodes->back(), "id").value_or(0));
    }
    if (const Json* sections = site::ArrayMember(&result, "section")) {
        for (const Json& section : *sections) {
            const Json* episodes = site::ArrayMember(&section, "episodes");
            if (episodes && !episodes->empty())
                ids.push_back(site::IdMember(&episodes->front(), "id").value_or(0));
        }
    }
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::AsText(data, size);
    if (const auto view = fuzz::SitePayload(body, "data")) {
        // Part 0 can only end in an error: a listing would have to keep part 0, which
        // `CheckListing` refuses. Part 1000 succeeds only for a view with at least that many
        // entries.
        for (const int part : {1, 2, 0, 1000}) {
            const auto listing = site::ListingFromView(*view, part);
            CheckListing(listing, true);
            // The part asked for is kept; a reader that fell back to part 1 would fail here.
            if (listing.Ok()) FUZZ_CHECK(listing.Value().part == part);
        }
    }
    if (const auto season = fuzz::SitePayload(body, "result")) {
        for (const std::int64_t episodeId : EpisodeIds(*season))
            CheckListing(site::ListingFromSeason(*season, episodeId), false);
        // A media answer names the season to list.
        (void)site::IdMember(site::Member(*season, "media"), "season_id");
    }
    return 0;
}
