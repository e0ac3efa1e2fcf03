#include "support/fake_video_site.h"

#include <nlohmann/json.hpp>

namespace ferrodot::test {
namespace {

using Json = nlohmann::json;

FakeResponse JsonAnswer(const Json& answer) {
    return FakeResponse{200, answer.dump(), "application/json"};
}

FakeResponse SiteFailure(int code, const std::string& message) {
    return JsonAnswer(Json{{"code", code}, {"message", message}});
}

std::int64_t QueryId(const RecordedRequest& request, const std::string& name) {
    const std::string value = QueryValue(request.query, name);
    try {
        return value.empty() ? 0 : std::stoll(value);
    } catch (...) {
        return -1;
    }
}

Json Tracks(const std::vector<FakeDashTrack>& tracks) {
    Json array = Json::array();
    for (const FakeDashTrack& track : tracks) {
        Json item{{"id", track.id},
                  {"codecid", track.codecId},
                  {"bandwidth", track.bandwidth},
                  {"mimeType", "video/mp4"}};
        item[track.snakeCase ? "base_url" : "baseUrl"] = track.url;
        array.push_back(item);
    }
    return array;
}

}  // namespace

std::string QueryValue(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

FakeVideoSite::FakeVideoSite() {
    server_.On("GET", "/x/frontend/finger/spi",
               FakeResponse{200, R"({"code":0,"data":{"b_3":"B3-FAKE","b_4":"B4-FAKE"}})",
                            "application/json"});
    server_.On("GET", "/x/web-interface/nav",
               JsonAnswer(Json{{"code", -101},
                               {"message", "账号未登录"},
                               {"data",
                                {{"isLogin", false},
                                 {"wbi_img",
                                  {{"img_url",
                                    "https://i0.hdslb.com/bfs/wbi/"
                                    "7cd084941338484aae1ad9425b84077c.png"},
                                   {"sub_url",
                                    "https://i0.hdslb.com/bfs/wbi/"
                                    "4932caff0ff746eab6f01bf08b70ac45.png"}}}}}}));
    server_.On("GET", "/x/web-interface/view", [this](const auto& r) { return View(r); });
    server_.On("GET", "/pgc/view/web/season", [this](const auto& r) { return Season(r); });
    server_.On("GET", "/pgc/review/user", [this](const auto& r) { return Review(r); });
    server_.On("GET", "/x/player/wbi/playurl", [this](const auto& r) { return PlayUrl(r, false); });
    server_.On("GET", "/pgc/player/web/v2/playurl",
               [this](const auto& r) { return PlayUrl(r, true); });
    server_.On("GET", "/x/player/wbi/v2", [this](const auto& r) { return PlayerInfo(r); });
}

void FakeVideoSite::AddVideo(const FakeVideo& video) {
    std::lock_guard lock(mutex_);
    videos_.push_back(video);
}

void FakeVideoSite::AddSeason(const SiteSeason& season) {
    std::lock_guard lock(mutex_);
    seasons_.push_back(season);
}

void FakeVideoSite::SetStreams(std::int64_t cid, const FakeStreams& streams) {
    std::lock_guard lock(mutex_);
    streams_[cid] = streams;
}

void FakeVideoSite::SetSubtitles(std::int64_t cid, const std::vector<FakeSubtitleTrack>& tracks) {
    std::lock_guard lock(mutex_);
    subtitles_[cid] = tracks;
}

void FakeVideoSite::AddShortLink(const std::string& path, const std::string& location) {
    server_.On("GET", "/b23" + path, FakeResponse{302, "", "text/html", {{"Location", location}}});
}

std::string FakeVideoSite::ServeSubtitleFile(const std::string& name, const std::string& body) {
    server_.On("GET", "/subtitle/" + name, FakeResponse{200, body, "application/json"});
    return BaseUrl() + "/subtitle/" + name;
}

std::vector<RecordedRequest> FakeVideoSite::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : server_.Requests()) {
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

bool FakeVideoSite::SignatureRejected(const RecordedRequest& request) {
    if (QueryValue(request.query, "wts").empty() || QueryValue(request.query, "w_rid").size() != 32)
        return true;
    for (int left = rejectSigned_.load(); left > 0; left = rejectSigned_.load()) {
        if (rejectSigned_.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

FakeResponse FakeVideoSite::View(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::int64_t aid = QueryId(request, "aid");
    const std::string bvid = QueryValue(request.query, "bvid");
    for (const FakeVideo& video : videos_) {
        if ((aid != 0 && video.aid == aid) || (!bvid.empty() && video.bvid == bvid)) {
            Json pages = Json::array();
            int number = 0;
            for (const FakeVideoPage& page : video.pages) {
                pages.push_back({{"cid", page.cid}, {"page", ++number}, {"part", page.part}});
            }
            Json data{{"aid", video.aid},
                      {"bvid", video.bvid},
                      {"title", video.title},
                      {"videos", video.pages.size()},
                      {"pages", pages}};
            if (!video.pages.empty()) data["cid"] = video.pages.front().cid;
            if (!video.redirectUrl.empty()) data["redirect_url"] = video.redirectUrl;
            return JsonAnswer(Json{{"code", 0}, {"message", "0"}, {"data", data}});
        }
    }
    return SiteFailure(-404, "啥都木有");
}

FakeResponse FakeVideoSite::Season(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::int64_t seasonId = QueryId(request, "season_id");
    const std::int64_t episodeId = QueryId(request, "ep_id");
    for (const SiteSeason& season : seasons_) {
        bool match = seasonId != 0 && season.seasonId == seasonId;
        for (const FakeEpisode& episode : season.episodes) {
            match = match || (episodeId != 0 && episode.id == episodeId);
        }
        if (!match) continue;
        Json episodes = Json::array();
        for (const FakeEpisode& e : season.episodes) {
            episodes.push_back({{"id", e.id},
                                {"aid", e.aid},
                                {"bvid", e.bvid},
                                {"cid", e.cid},
                                {"title", e.title},
                                {"long_title", e.longTitle},
                                {"badge", e.badge},
                                {"status", 2}});
        }
        return JsonAnswer(Json{{"code", 0},
                               {"message", "success"},
                               {"result",
                                {{"season_id", season.seasonId},
                                 {"media_id", season.mediaId},
                                 {"title", season.title},
                                 {"total", season.total},
                                 {"episodes", episodes},
                                 {"section", Json::array()}}}});
    }
    return SiteFailure(-404, "啥都木有");
}

FakeResponse FakeVideoSite::Review(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::int64_t mediaId = QueryId(request, "media_id");
    for (const SiteSeason& season : seasons_) {
        if (season.mediaId == mediaId) {
            return JsonAnswer(Json{
                {"code", 0},
                {"result", {{"media", {{"media_id", mediaId}, {"season_id", season.seasonId}}}}}});
        }
    }
    return SiteFailure(-404, "啥都木有");
}

FakeResponse FakeVideoSite::PlayUrl(const RecordedRequest& request, bool bangumi) {
    if (!bangumi && SignatureRejected(request)) return SiteFailure(-352, "风控校验失败");
    std::lock_guard lock(mutex_);
    const auto found = streams_.find(QueryId(request, "cid"));
    if (found == streams_.end()) return SiteFailure(-404, "啥都木有");
    const FakeStreams& streams = found->second;
    Json data;
    if (QueryValue(request.query, "fnval") == "1") {
        Json durl = Json::array();
        for (const std::string& url : streams.durl) durl.push_back({{"order", 1}, {"url", url}});
        data = {{"quality", streams.durlQuality}, {"durl", durl}};
    } else {
        data = {{"dash", {{"video", Tracks(streams.video)}, {"audio", Tracks(streams.audio)}}}};
    }
    if (bangumi) return JsonAnswer(Json{{"code", 0}, {"result", {{"video_info", data}}}});
    return JsonAnswer(Json{{"code", 0}, {"data", data}});
}

FakeResponse FakeVideoSite::PlayerInfo(const RecordedRequest& request) {
    if (SignatureRejected(request)) return SiteFailure(-352, "风控校验失败");
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    if (const auto found = subtitles_.find(QueryId(request, "cid")); found != subtitles_.end()) {
        for (const FakeSubtitleTrack& track : found->second) {
            list.push_back({{"lan", track.lan}, {"subtitle_url", track.url}});
        }
    }
    return JsonAnswer(Json{{"code", 0}, {"data", {{"subtitle", {{"subtitles", list}}}}}});
}

}  // namespace ferrodot::test
