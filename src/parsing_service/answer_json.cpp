/*
 * Turns the records read from the site into the JSON of an answer. ListingData, DanmakuJson,
 * MediaInfoJson and SubtitlesJson each build a new value, AddStreams adds to an object the caller
 * already has, and SuccessAnswer wraps the finished data. ordered_json keeps keys as inserted, so
 * the order of the assignments is the order in the answer.
 */
#include "parsing_service/answer_json.h"

#include <utility>

#include "app/quality_items.h"
#include "site/listing_reader.h"

namespace ferrodot::parsing {

namespace {

// 2^53, or 9007199254740992. Beyond it a double skips integers: 2^53 + 1 rounds back to 2^53.
constexpr std::int64_t kLargestExactDouble = std::int64_t{1} << 53;

}  // namespace

nlohmann::ordered_json IdJson(std::int64_t id) {
    // Both bounds are exclusive: 9007199254740991 stays a number, while 9007199254740992 becomes
    // text, since a reader using doubles could not tell it from its neighbour.
    if (id > -kLargestExactDouble && id < kLargestExactDouble) return id;
    return std::to_string(id);
}

nlohmann::ordered_json ListingData(const site::Listing& listing) {
    nlohmann::ordered_json data;
    data["title"] = listing.title;
    data["videos"] = listing.entries.size();
    data["bangumi"] = listing.bangumi;
    // A season's total may be 0: not known while it runs.
    data["total"] = listing.bangumi ? listing.total : static_cast<int>(listing.entries.size());
    // The key is present for ordinary videos too. Spelling out ordered_json("") gives both
    // branches of the conditional the same type.
    data["season_id"] = listing.bangumi ? IdJson(listing.seasonId) : nlohmann::ordered_json("");
    data["part"] = listing.part;
    // A default JSON value is null; array() makes a listing without entries answer [] instead.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const site::ListingEntry& entry : listing.entries) {
        nlohmann::ordered_json row;
        row["name"] = entry.name;
        row["cid"] = IdJson(entry.cid);
        row["avid"] = IdJson(entry.avid);
        row["bvid"] = entry.bvid;
        row["episode_id"] = listing.bangumi ? IdJson(entry.episodeId) : nlohmann::ordered_json("");
        // An entry without a date gets no "aired" key at all, rather than an empty one.
        if (const std::string aired = site::SiteDate(entry.published); !aired.empty())
            row["aired"] = aired;
        list.push_back(std::move(row));
    }
    data["list"] = std::move(list);
    // These four keys are left out when there is nothing to tell, so a reader has to test for
    // their presence.
    if (listing.year > 0) data["year"] = listing.year;
    if (!listing.premiered.empty()) data["premiered"] = listing.premiered;
    if (!listing.cover.empty()) data["cover"] = listing.cover;
    if (!listing.plot.empty()) data["plot"] = listing.plot;
    return data;
}

nlohmann::ordered_json DanmakuJson(const std::vector<site::DanmakuComment>& comments) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const site::DanmakuComment& comment : comments) {
        // Each inner pair starts with a string, which makes the library build an object here and
        // not an array of arrays.
        array.push_back({{"time", comment.time},
                         {"mode", comment.mode},
                         {"size", comment.size},
                         {"color", comment.color},
                         {"text", comment.text}});
    }
    return array;
}

nlohmann::ordered_json MediaInfoJson(const site::MediaInfo& info) {
    // Stays [] when there are no chapters, so the key always holds an array.
    nlohmann::ordered_json chapters = nlohmann::ordered_json::array();
    for (const site::Chapter& chapter : info.chapters)
        chapters.push_back({{"from", chapter.from}, {"to", chapter.to}, {"title", chapter.title}});
    nlohmann::ordered_json data;
    data["cover"] = info.cover;
    data["chapters"] = std::move(chapters);
    return data;
}

nlohmann::ordered_json SubtitlesJson(const std::vector<site::SubtitleTrack>& tracks) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const site::SubtitleTrack& track : tracks) {
        array.push_back({{"lan", track.lan}, {"subtitle_url", track.url}});
    }
    return array;
}

// Indexing creates the nested objects on the way. `data` must be an object or null, as a string
// key on any other JSON type throws.
void AddStreams(nlohmann::ordered_json& data, const site::StreamChoice& streams, bool wantMirror) {
    data["dash"]["video"]["url"] = streams.videoUrl;
    data["dash"]["audio"]["url"] = streams.audioUrl;
    // A single file is given as a mirror whatever was asked: it needs no join.
    if ((wantMirror || streams.singleFile) && streams.mirror && !streams.mirror->empty())
        data["mirror"] = *streams.mirror;
    data["subtitles"] = SubtitlesJson(streams.subtitles);
    // A quality of 0 or less counts as not known and is left out.
    if (streams.quality > 0) data["quality"] = streams.quality;
    if (!streams.qualityNote.empty()) data["quality_note"] = streams.qualityNote;
}

// Only `why` decides whether there is a note: differing `asked` and `got` alone give none. `part`
// is printed as passed, without an offset.
std::string QualityNote(const site::Listing& listing, int part, int asked, int got,
                        const std::string& why) {
    if (why.empty()) return "";
    return "《" + listing.title + "》第" + std::to_string(part) + "P：优先清晰度 " +
           QualityName(asked) + " 不可用，已使用 " + QualityName(got) + "（" + why + "）";
}

// Takes `data` by value and moves it on, so a caller that passes a temporary or moves a large
// listing in pays for no copy.
nlohmann::ordered_json SuccessAnswer(nlohmann::ordered_json data) {
    nlohmann::ordered_json answer;
    answer["code"] = 200;
    answer["msg"] = "";
    answer["data"] = std::move(data);
    return answer;
}

}  // namespace ferrodot::parsing
