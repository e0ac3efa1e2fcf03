#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "site/video_list.h"
#include "site/video_list_link.h"

namespace ferrodot::site {

// Where the video site's web API lives. FERRODOT_SITE_API, FERRODOT_SITE_PASSPORT and
// FERRODOT_SITE_SHORT_LINKS replace the API, log-in and short-link bases (tests point them at a
// fake); nothing else changes with them.
struct SiteEndpoints {
    std::string api = "https://api.bilibili.com";
    std::string passport = "https://passport.bilibili.com";
    std::string site = "https://www.bilibili.com";  // the Referer and the season pages
    std::string shortLinks = "https://b23.tv";      // where b23.tv links are resolved
};

// The defaults, with the environment variables applied.
SiteEndpoints SiteEndpointsFromEnvironment();

// A failure as the service answers it: `code` is never 200 (the site's own code where it gave
// one, 400 for a link that is not the site's, 500 otherwise) and `message` is a Chinese text for
// the user, followed by the site's own message where there is one. Never holds the cookie.
struct SiteError {
    int code = 500;
    std::string message;
    // The site's risk control kept holding requests back: asking again soon is no use.
    bool riskControl = false;
};

// A value or the reason there is none.
template <class T>
class [[nodiscard]] SiteResult {
  public:
    SiteResult(T value) : value_(std::move(value)) {}          // NOLINT: implicit on purpose
    SiteResult(SiteError error) : error_(std::move(error)) {}  // NOLINT

    bool Ok() const { return value_.has_value(); }
    const T& Value() const { return *value_; }
    T& Value() { return *value_; }
    const SiteError& Error() const { return error_; }

  private:
    std::optional<T> value_;
    SiteError error_;
};

// One part of a video or one main episode of a season.
struct ListingEntry {
    std::string name;  // as a user reads it: the page title, or "第1话 出发"
    std::int64_t cid = 0;
    std::int64_t avid = 0;
    std::string bvid;
    std::int64_t episodeId = 0;        // 0 for a part of an ordinary video
    std::int64_t durationSeconds = 0;  // of a video's part, when the site gives it
    std::int64_t published = 0;        // unix seconds when the site says, else 0
};

// What a link names: an ordinary video with its parts, or a bangumi season with its released
// main episodes (trailers skipped), or the section of extras that an episode link points into.
struct Listing {
    bool bangumi = false;
    std::string title;
    std::int64_t seasonId = 0;  // 0 for an ordinary video
    // entries.size() for a video, a section and a finished season; the announced total of an
    // ongoing season while it is larger; else 0 (not known yet).
    int total = 0;
    int part = 1;  // the entry the link points at, from 1
    std::vector<ListingEntry> entries;
    // What a media library shows of it; empty or 0 where the site gives nothing.
    std::string cover{};      // absolute address of the poster (season) or cover (video)
    std::string plot{};       // the season's or video's description
    int year = 0;             // first shown or published
    std::string premiered{};  // that date, "YYYY-MM-DD"; "" when only its year is known
};

struct SubtitleTrack {
    std::string lan;  // "zh-Hans", "zh-Hant", "en-US", ...
    std::string url;  // absolute: a protocol-relative address gets "https:"
};

// The streams of one entry in one quality.
struct StreamChoice {
    std::string videoUrl;  // the stream whose id is qn, else the highest below, else the lowest;
                           // among equal ids AVC, then HEVC, then AV1
    std::string audioUrl;  // the highest bandwidth of the ordinary audio tracks
    std::optional<std::string>
        mirror;  // one progressive file in that quality, when asked and offered
    // The site gave one file with picture and sound instead of DASH tracks: videoUrl, audioUrl
    // and mirror all name it, and it is handed out as a mirror whether asked for or not.
    bool singleFile = false;
    std::vector<SubtitleTrack> subtitles;
    int quality = 0;          // the quality code of the video handed out
    std::string qualityNote;  // why it is below the one asked for; "" when it is not
};

// What a client prefers beyond the quality.
struct StreamPreference {
    int codecId = 7;         // among tracks of the chosen quality: 7 AVC, 12 HEVC, 13 AV1
    bool richAudio = false;  // the output holds Dolby and Hi-Res (FLAC) audio
    bool operator==(const StreamPreference&) const = default;
};

// The ids of one episode as the client sends them (texts, any may be empty).
struct EpisodeRef {
    std::string avid;
    std::string bvid;
    std::string cid;
    std::string episodeId;
    std::string seasonId;
};

// One comment of a video's danmaku as the site stores it.
struct DanmakuComment {
    double time = 0;  // seconds into the video
    int mode = 1;     // 1-3 scrolling, 4 bottom, 5 top, 6 reverse, 7 positioned, 8 code
    int size = 25;    // the site's font size; 25 is the normal one
    std::uint32_t color = 0xFFFFFF;  // RGB
    std::string text;
};

// A named stretch of a video ("view points").
struct Chapter {
    double from = 0;  // seconds
    double to = 0;
    std::string title;
};

// What a media file can carry besides its streams.
struct MediaInfo {
    std::string cover;  // absolute address of the picture, "" when there is none
    std::vector<Chapter> chapters;
};

// The video site as the parsing service needs it. Every call is synchronous, safe from many
// threads, and sends `cookie` unchanged as the Cookie header (empty: none).
class SiteApi {
  public:
    virtual ~SiteApi() = default;

    // Any link form the service accepts: /video/BV… and /video/av… (with ?p=N), a bare BV or
    // av id, /bangumi/play/ss…, /bangumi/play/ep…, /bangumi/media/md…, b23.tv short links.
    virtual SiteResult<Listing> ListLink(std::string_view link, const std::string& cookie) = 0;
    // The streams of entry `part` (from 1) of `listing` in quality `qn`.
    virtual SiteResult<StreamChoice> Streams(const Listing& listing, int part, int qn,
                                             bool wantMirror, const std::string& cookie,
                                             const StreamPreference& preference = {}) = 0;
    // The subtitles of one episode.
    virtual SiteResult<std::vector<SubtitleTrack>> Subtitles(const EpisodeRef& episode,
                                                             const std::string& cookie) = 0;
    // A subtitle file of the site's subtitle hosts (or of the API host) as SRT text;
    // `toSimplified` converts traditional Chinese to simplified.
    virtual SiteResult<std::string> SubtitleSrt(std::string_view subtitleUrl,
                                                bool toSimplified) = 0;
    // The cover and the chapters of one episode.
    virtual SiteResult<MediaInfo> Media(const EpisodeRef& episode, const std::string& cookie) = 0;
    // The danmaku of one part (its cid as decimal text).
    virtual SiteResult<std::vector<DanmakuComment>> Danmaku(std::string_view cid) = 0;
    // Page `page` (from 1) of a list of videos; successive pages are paced.
    virtual SiteResult<VideoListPage> ListVideos(const VideoListLink& list, int page,
                                                 const std::string& cookie) = 0;
};

}  // namespace ferrodot::site
