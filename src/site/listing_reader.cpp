#include "site/listing_reader.h"

#include <algorithm>
#include <climits>

#include "site/site_errors.h"

namespace ferrodot::site {
namespace {

bool IsEpisodeNumber(std::string_view title) {
    if (title.empty() || title.size() > 12) return false;
    bool dot = false;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '.' && !dot && i > 0 && i + 1 < title.size()) {
            dot = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int ClampedCount(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

}  // namespace

std::string EpisodeName(std::string_view title, std::string_view longTitle) {
    std::string name =
        IsEpisodeNumber(title) ? "第" + std::string(title) + "话" : std::string(title);
    if (!longTitle.empty()) {
        if (!name.empty()) name += ' ';
        name += longTitle;
    }
    return name;
}

SiteResult<Listing> ListingFromView(const Json& data, int part) {
    Listing listing;
    listing.title = TextMember(&data, "title");
    const auto avid = IdMember(&data, "aid");
    const std::string bvid = TextMember(&data, "bvid");
    if (!avid || *avid <= 0) return IncompleteAnswer();
    if (const Json* pages = ArrayMember(&data, "pages")) {
        for (const Json& page : *pages) {
            const auto cid = IdMember(&page, "cid");
            if (!cid || *cid <= 0) return IncompleteAnswer();
            listing.entries.push_back(
                ListingEntry{TextMember(&page, "part"), *cid, *avid, bvid, 0});
        }
    }
    // A video without a page list still has its first part's cid.
    if (listing.entries.empty()) {
        const auto cid = IdMember(&data, "cid");
        if (!cid || *cid <= 0) return IncompleteAnswer();
        listing.entries.push_back(ListingEntry{listing.title, *cid, *avid, bvid, 0});
    }
    listing.total = ClampedCount(listing.entries.size());
    listing.part = part >= 1 && part <= listing.total ? part : 1;
    return listing;
}

SiteResult<Listing> ListingFromSeason(const Json& result, std::int64_t episodeId) {
    Listing listing;
    listing.bangumi = true;
    listing.title = TextMember(&result, "title");
    if (listing.title.empty()) listing.title = TextMember(&result, "season_title");
    const auto seasonId = IdMember(&result, "season_id");
    if (!seasonId || *seasonId <= 0) return IncompleteAnswer();
    listing.seasonId = *seasonId;
    const Json* episodes = ArrayMember(&result, "episodes");
    if (episodes == nullptr) return IncompleteAnswer();
    for (const Json& episode : *episodes) {
        if (TextMember(&episode, "badge") == "预告") continue;
        const auto id = IdMember(&episode, "id");
        const auto cid = IdMember(&episode, "cid");
        const auto aid = IdMember(&episode, "aid");
        if (!id || !cid || !aid) return IncompleteAnswer();
        if (*id == episodeId) listing.part = ClampedCount(listing.entries.size() + 1);
        listing.entries.push_back(ListingEntry{
            EpisodeName(TextMember(&episode, "title"), TextMember(&episode, "long_title")), *cid,
            *aid, TextMember(&episode, "bvid"), *id});
    }
    const auto total = IntMember(&result, "total");
    listing.total = total && *total > 0 && *total <= INT_MAX ? static_cast<int>(*total)
                                                             : ClampedCount(listing.entries.size());
    return listing;
}

}  // namespace ferrodot::site
