#include "site/listing_reader.h"

#include <algorithm>
#include <climits>

#include "app/answer_limits.h"
#include "media/nfo.h"
#include "site/site_errors.h"
#include "site/subtitle_url_policy.h"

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

constexpr std::int64_t kSiteUtcOffset = std::int64_t{8} * 3600;

// The "YYYY-MM-DD" a "YYYY-MM-DD ..." text starts with, "" when it does not start with one.
std::string DateOfText(std::string_view text) {
    if (LeadingYear(text) == 0 || text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
    for (std::size_t i : {5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return {};
    }
    return std::string(text.substr(0, 10));
}

std::int64_t Published(const Json* object, std::string_view key) {
    const auto value = IntMember(object, key);
    return value && *value > 0 ? *value : 0;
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

std::string SiteDate(std::int64_t unixSeconds) {
    if (unixSeconds <= 0) return {};
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    const std::int64_t days = (unixSeconds + kSiteUtcOffset) / 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    auto twoDigits = [](std::int64_t value) {
        return std::string(value < 10 ? "0" : "") + std::to_string(value);
    };
    std::string text = std::to_string(year);
    while (text.size() < 4) text.insert(text.begin(), '0');
    return text + "-" + twoDigits(month) + "-" + twoDigits(day);
}

SiteResult<Listing> ListingFromView(const Json& data, int part) {
    Listing listing;
    listing.title = TextMember(&data, "title");
    listing.cover = WithHttpsScheme(TextMember(&data, "pic"));
    listing.plot = TextMember(&data, "desc");
    const std::int64_t published = Published(&data, "pubdate");
    listing.premiered = SiteDate(published);
    listing.year = LeadingYear(listing.premiered);
    const auto avid = IdMember(&data, "aid");
    const std::string bvid = TextMember(&data, "bvid");
    if (!avid || *avid <= 0) return IncompleteAnswer();
    if (const Json* pages = ArrayMember(&data, "pages")) {
        for (const Json& page : *pages) {
            // Parts beyond the bound are left out, as a client leaves them out.
            if (listing.entries.size() >= static_cast<std::size_t>(kMaxVideoParts)) break;
            const auto cid = IdMember(&page, "cid");
            if (!cid || *cid <= 0) return IncompleteAnswer();
            listing.entries.push_back(ListingEntry{TextMember(&page, "part"), *cid, *avid, bvid, 0,
                                                   IntMember(&page, "duration").value_or(0),
                                                   published});
        }
    }
    // A video without a page list still has its first part's cid.
    if (listing.entries.empty()) {
        const auto cid = IdMember(&data, "cid");
        if (!cid || *cid <= 0) return IncompleteAnswer();
        listing.entries.push_back(ListingEntry{listing.title, *cid, *avid, bvid, 0,
                                               IntMember(&data, "duration").value_or(0),
                                               published});
    }
    listing.total = ClampedCount(listing.entries.size());
    // A part the video does not have must not quietly become another one.
    if (part < 1 || part > listing.total) {
        return SiteError{400,
                         "分P序号超出范围：该视频共 " + std::to_string(listing.total) + " 个分P"};
    }
    listing.part = part;
    return listing;
}

namespace {

SiteResult<ListingEntry> EpisodeEntry(const Json& episode) {
    const auto id = IdMember(&episode, "id");
    const auto cid = IdMember(&episode, "cid");
    const auto aid = IdMember(&episode, "aid");
    if (!id || !cid || !aid) return IncompleteAnswer();
    return ListingEntry{
        EpisodeName(TextMember(&episode, "title"), TextMember(&episode, "long_title")),
        *cid,
        *aid,
        TextMember(&episode, "bvid"),
        *id,
        0,
        Published(&episode, "pub_time")};
}

bool HoldsEpisode(const Json& episodes, std::int64_t episodeId) {
    return std::any_of(episodes.begin(), episodes.end(),
                       [&](const Json& episode) { return IdMember(&episode, "id") == episodeId; });
}

// The section (extras, PVs, ...) that holds `episodeId`, listed whole, trailers included: they
// are what such a link names.
SiteResult<bool> ListSection(const Json& result, std::int64_t episodeId, Listing& listing) {
    const Json* sections = ArrayMember(&result, "section");
    if (sections == nullptr) return false;
    for (const Json& section : *sections) {
        const Json* episodes = ArrayMember(&section, "episodes");
        if (episodes == nullptr || !HoldsEpisode(*episodes, episodeId)) continue;
        listing.entries.clear();
        for (const Json& episode : *episodes) {
            auto entry = EpisodeEntry(episode);
            if (!entry.Ok()) return entry.Error();
            if (entry.Value().episodeId == episodeId)
                listing.part = ClampedCount(listing.entries.size() + 1);
            listing.entries.push_back(std::move(entry.Value()));
        }
        // A section is all there is of it.
        listing.total = ClampedCount(listing.entries.size());
        return true;
    }
    return false;
}

}  // namespace

SiteResult<Listing> ListingFromSeason(const Json& result, std::int64_t episodeId) {
    Listing listing;
    listing.bangumi = true;
    listing.title = TextMember(&result, "title");
    if (listing.title.empty()) listing.title = TextMember(&result, "season_title");
    const auto seasonId = IdMember(&result, "season_id");
    if (!seasonId || *seasonId <= 0) return IncompleteAnswer();
    listing.seasonId = *seasonId;
    listing.cover = WithHttpsScheme(TextMember(&result, "cover"));
    listing.plot = TextMember(&result, "evaluate");
    // The year and the date of a media library's description are one date.
    const std::string published = TextMember(Member(&result, "publish"), "pub_time");
    listing.year = LeadingYear(published);
    listing.premiered = DateOfText(published);
    const Json* episodes = ArrayMember(&result, "episodes");
    if (episodes == nullptr) return IncompleteAnswer();
    bool found = episodeId == 0;
    for (const Json& episode : *episodes) {
        if (TextMember(&episode, "badge") == "预告") continue;
        auto entry = EpisodeEntry(episode);
        if (!entry.Ok()) return entry.Error();
        if (entry.Value().episodeId == episodeId) {
            listing.part = ClampedCount(listing.entries.size() + 1);
            found = true;
        }
        listing.entries.push_back(std::move(entry.Value()));
    }
    if (!found) {
        auto inSection = ListSection(result, episodeId, listing);
        if (!inSection.Ok()) return inSection.Error();
        if (inSection.Value()) return listing;
    }
    if (listing.year == 0 && !listing.entries.empty()) {
        listing.premiered = SiteDate(listing.entries.front().published);
        listing.year = LeadingYear(listing.premiered);
    }
    // The total is what a client compares the released episodes with: the main episodes of a
    // finished season (its announced total may differ), the announced total of an ongoing one
    // while more are to come, else 0 (not known).
    const int released = ClampedCount(listing.entries.size());
    const bool finished = IntMember(Member(result, "publish"), "is_finish") == 1;
    const auto announced = IntMember(&result, "total");
    if (finished) {
        listing.total = released;
    } else if (announced && *announced > released && *announced <= INT_MAX) {
        listing.total = static_cast<int>(*announced);
    } else {
        listing.total = 0;
    }
    return listing;
}

}  // namespace ferrodot::site
