#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_http_server.h"

namespace ferrodot::test {

// Fixtures of the video site's web API, written from its documented field names.
struct FakeVideoPage {
    std::int64_t cid = 0;
    std::string part;
    int duration = 0;  // seconds
};

struct FakeVideo {
    std::int64_t aid = 0;
    std::string bvid;
    std::string title;
    std::vector<FakeVideoPage> pages;
    std::string redirectUrl;  // e.g. a bangumi episode page
    std::string pic{};        // cover, "//i0.hdslb.com/..." as the site writes it
    std::string desc{};
    std::int64_t pubdate = 0;  // unix seconds
};

struct FakeEpisode {
    std::int64_t id = 0;
    std::int64_t aid = 0;
    std::string bvid;
    std::int64_t cid = 0;
    std::string title;  // the short index, "1"
    std::string longTitle;
    std::string badge;                  // "预告" marks a trailer
    std::int64_t pubTime = 1673020800;  // unix seconds; 0 leaves it out
};

// A section of a season's page beside the main episodes: extras, PVs, trailers.
struct FakeSection {
    std::string title;
    std::vector<FakeEpisode> episodes;
};

struct SiteSeason {
    std::int64_t seasonId = 0;
    std::int64_t mediaId = 0;
    std::string title;
    int total = -1;
    std::vector<FakeEpisode> episodes;
    bool finished{false};  // publish.is_finish
    std::vector<FakeSection> sections{};
    std::string cover{};
    std::string evaluate{};
    std::string pubTime{"2023-01-07 00:00:00"};  // publish.pub_time
};

struct FakeViewPoint {
    double from = 0;
    double to = 0;
    std::string content;
};

struct FakeDashTrack {
    int id = 0;
    int codecId = 7;
    std::int64_t bandwidth = 0;
    std::string url;
    bool snakeCase = false;              // base_url instead of baseUrl
    std::vector<std::string> backups{};  // backupUrl / backup_url
};

// A stream answer. Without DASH tracks every request is answered with the single files (durl),
// as the site answers trials and previews.
struct FakeStreams {
    std::vector<FakeDashTrack> video;
    std::vector<FakeDashTrack> audio;
    std::vector<std::string> durl;  // the progressive files offered for fnval=1
    int durlQuality = 0;
    std::int64_t timelength = 0;  // ms; also each durl piece's length
    bool preview = false;         // is_preview
    std::string limitReason;      // play_check.limit_play_reason of the bangumi player
};

struct FakeSubtitleTrack {
    std::string lan;
    std::string url;
};

// The site's web API in-process on loopback: answers nav, finger/spi, the web ticket, view,
// season, review, both playurl kinds, player/wbi/v2 and b23 short links (under "/b23") from the
// fixtures, in the shapes of the site's own answers. Signed requests without wts and w_rid get
// -352. Any path can be replaced through server().
class FakeVideoSite {
  public:
    FakeVideoSite();

    FakeHttpServer& server() { return server_; }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    std::string ShortLinkBase() const { return server_.BaseUrl() + "/b23"; }

    void AddVideo(const FakeVideo& video);
    void AddSeason(const SiteSeason& season);
    void SetStreams(std::int64_t cid, const FakeStreams& streams);
    void SetSubtitles(std::int64_t cid, const std::vector<FakeSubtitleTrack>& tracks);
    void SetViewPoints(std::int64_t cid, const std::vector<FakeViewPoint>& points);
    // The comment file of `cid`, sent deflated (raw deflate, "Content-Encoding: deflate")
    // whatever the request accepts, as the site does.
    void SetDanmakuXml(std::int64_t cid, const std::string& xml);
    // "/b23/<path>" answers 302 to `location`.
    void AddShortLink(const std::string& path, const std::string& location);
    // Serves `body` at "/subtitle/<name>" and gives its address.
    std::string ServeSubtitleFile(const std::string& name, const std::string& body);
    // The next `count` signed requests answer -352, as the risk control does.
    void RejectSignedRequests(int count) { rejectSigned_ = count; }

    // The ticket the site hands out (created_at 1702204000, ttl 259200).
    static constexpr const char* kTicket =
        "eyJhbGciOiJIUzI1NiIsImtpZCI6InMwMyJ9.eyJleHAiOjE3MDI0NjMyMDB9.c2lnbmVk";

    // Requests whose path is `path`.
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;

  private:
    FakeResponse View(const RecordedRequest& request);
    FakeResponse Season(const RecordedRequest& request);
    FakeResponse Review(const RecordedRequest& request);
    FakeResponse PlayUrl(const RecordedRequest& request, bool bangumi);
    FakeResponse PlayerInfo(const RecordedRequest& request);
    FakeResponse DanmakuFile(const RecordedRequest& request);
    bool SignatureRejected(const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::vector<FakeVideo> videos_;
    std::vector<SiteSeason> seasons_;
    std::map<std::int64_t, FakeStreams> streams_;
    std::map<std::int64_t, std::vector<FakeSubtitleTrack>> subtitles_;
    std::map<std::int64_t, std::vector<FakeViewPoint>> viewPoints_;
    std::map<std::int64_t, std::string> danmaku_;
    std::atomic<int> rejectSigned_{0};
    // Last, so that it stops before the fixtures its handlers read are destroyed.
    FakeHttpServer server_;
};

// `bytes` compressed as raw deflate (no zlib header), the form the site's comment files take.
std::string RawDeflate(const std::string& bytes);

// The value of `name` in a raw query text ("a=1&b=2"), "" when absent.
std::string QueryValue(const std::string& query, const std::string& name);

}  // namespace ferrodot::test
