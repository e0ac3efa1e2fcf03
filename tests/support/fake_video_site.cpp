/*
 * Imitates the web API of a video site from fixtures that tests register, so a client can resolve
 * ids to videos, fetch streams, subtitles and comments without the network. The constructor binds
 * fixed answers for the start-up calls and a handler for each lookup route; handlers search the
 * containers that the Add and Set methods fill, with one mutex guarding them. View and Season lead
 * a client to a cid, the key by which PlayUrl, PlayerInfo and DanmakuFile find their data. Signed
 * routes first pass SignatureRejected, which can also refuse a set number of well-formed requests.
 */
#include "support/fake_video_site.h"

#include <zlib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace ferrodot::test {
namespace {

using Json = nlohmann::json;

FakeResponse JsonAnswer(const Json& answer) {
    return FakeResponse{200, answer.dump(), "application/json"};
}

// Site errors travel in the body with HTTP status 200, so a client must read the code to notice
// them.
FakeResponse SiteFailure(int code, const std::string& message) {
    return JsonAnswer(Json{{"code", code}, {"message", message}});
}

// An absent id yields 0, which View and Season read as not asked for. An unreadable one yields -1,
// which is looked up like any other id and normally finds nothing.
std::int64_t QueryId(const RecordedRequest& request, const std::string& name) {
    const std::string value = QueryValue(request.query, name);
    try {
        return value.empty() ? 0 : std::stoll(value);
    } catch (...) {
        return -1;
    }
}

// A track as the site lists one: both spellings of most fields, the segment layout.
Json Tracks(const std::vector<FakeDashTrack>& tracks, bool audio) {
    Json array = Json::array();
    for (const FakeDashTrack& track : tracks) {
        const char* mime = audio ? "audio/mp4" : "video/mp4";
        // Keeps the codecs text in step with codecid: 12 gives hev1, 13 gives av01, and any other
        // id falls back to avc1. Audio tracks share one codec and report codecid 0.
        const char* codecs = audio                 ? "mp4a.40.2"
                             : track.codecId == 12 ? "hev1.1.6.L150.90"
                             : track.codecId == 13 ? "av01.0.08M.08.0.110.01.01.01.0"
                                                   : "avc1.640032";
        Json item{{"id", track.id},
                  {"bandwidth", track.bandwidth},
                  {"mimeType", mime},
                  {"mime_type", mime},
                  {"codecs", codecs},
                  {"width", audio ? 0 : 1920},
                  {"height", audio ? 0 : 1080},
                  {"frameRate", audio ? "" : "30.000"},
                  {"frame_rate", audio ? "" : "30.000"},
                  {"sar", audio ? "" : "1:1"},
                  {"startWithSap", 1},
                  {"start_with_sap", 1},
                  {"SegmentBase", {{"Initialization", "0-1031"}, {"indexRange", "1032-1263"}}},
                  {"segment_base", {{"initialization", "0-1031"}, {"index_range", "1032-1263"}}},
                  {"codecid", audio ? 0 : track.codecId}};
        // The addresses appear under one spelling alone, unlike the doubled fields above. A client
        // that looks only for baseUrl finds nothing in a snakeCase track.
        item[track.snakeCase ? "base_url" : "baseUrl"] = track.url;
        item[track.snakeCase ? "backup_url" : "backupUrl"] = track.backups;
        array.push_back(item);
    }
    return array;
}

Json SingleFiles(const FakeStreams& streams) {
    Json durl = Json::array();
    int order = 0;
    for (const std::string& url : streams.durl) {
        // order counts from 1. Each file is given the full timelength, not a share of it: two
        // files of a 60000 stream both say 60000.
        durl.push_back({{"order", ++order},
                        {"length", streams.timelength},
                        {"size", 4718592},
                        {"ahead", ""},
                        {"vhead", ""},
                        {"url", url},
                        {"backup_url", Json::array()}});
    }
    return durl;
}

// The part of a stream answer that every kind shares.
Json PlayData(const FakeStreams& streams, int quality) {
    // The accepted qualities are a fixed list, whatever streams the fixture holds; only quality
    // tells what is really being served.
    return Json{{"from", "local"},
                {"result", "suee"},
                {"message", ""},
                {"quality", quality},
                {"format", "mp4"},
                {"timelength", streams.timelength},
                {"accept_format", "hdflv2,flv,flv720,flv480,mp4"},
                {"accept_description", {"高清 1080P", "高清 720P", "清晰 480P", "流畅 360P"}},
                {"accept_quality", {80, 64, 32, 16}},
                {"video_codecid", 7},
                {"seek_param", "start"},
                {"seek_type", "offset"},
                {"is_preview", streams.preview ? 1 : 0},
                {"support_formats", Json::array()},
                {"last_play_time", 0},
                {"last_play_cid", 0}};
}

Json EpisodesJson(const std::vector<FakeEpisode>& episodes) {
    Json array = Json::array();
    for (const FakeEpisode& e : episodes) {
        // The badge text alone decides the status: 13 for a members' episode and 2 for others,
        // including those without a badge.
        const bool member = e.badge == "会员";
        array.push_back(
            {{"aid", e.aid},
             {"badge", e.badge},
             {"badge_type", 0},
             {"bvid", e.bvid},
             {"cid", e.cid},
             {"cover", "http://i0.hdslb.com/bfs/archive/ep.jpg"},
             {"duration", 1420000},
             {"ep_id", e.id},
             {"id", e.id},
             {"link", "https://www.bilibili.com/bangumi/play/ep" + std::to_string(e.id)},
             {"long_title", e.longTitle},
             {"release_date", ""},
             {"share_url", "https://b23.tv/ep" + std::to_string(e.id)},
             {"status", member ? 13 : 2},
             {"subtitle", ""},
             {"title", e.title}});
        // A pubTime of 0 means unset, and the key is then left out rather than sent as 0. back()
        // is the episode just pushed.
        if (e.pubTime != 0) array.back()["pub_time"] = e.pubTime;
    }
    return array;
}

}  // namespace

// Compresses in a single call and throws std::runtime_error when zlib fails; the result has
// neither zlib header nor checksum.
std::string RawDeflate(const std::string& bytes) {
    z_stream stream{};
    // Negative window bits ask zlib for a raw deflate stream, here with the full 15-bit window. A
    // reader has to inflate with the same setting, as there is no header to detect.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the largest size the output can reach with these settings, which is why
    // one deflate call with Z_FINISH is enough and no loop is needed. It has to come after
    // deflateInit2, since it reads the settings from the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    // zlib declares its input pointer non-const but only reads through it, hence the cast.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the buffer from the upper bound down to the bytes really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so the stream's memory is released before the exception
    // leaves.
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// Returns the first value of a name as sent, without decoding. An absent name and an empty value
// both give "", so callers cannot tell them apart.
std::string QueryValue(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        // std::min turns npos into the end of the query, so the last parameter needs no case of
        // its own; start then becomes size + 1 and the loop stops.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        // The "=" is part of the comparison, so asking for "id" does not match "idx=5".
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

FakeVideoSite::FakeVideoSite() {
    server_.On("GET", "/x/frontend/finger/spi",
               FakeResponse{200, R"({"code":0,"data":{"b_3":"B3-FAKE","b_4":"B4-FAKE"}})",
                            "application/json"});
    // The code reports a visitor who is not logged in, yet data still carries the two image
    // addresses. A client that gives up on any non-zero code would miss them.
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
    // Names the same two images as the nav answer, so a client gets the same signing input
    // whichever of the two it asks.
    server_.On("POST", "/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket",
               JsonAnswer(Json{{"code", 0},
                               {"message", "OK"},
                               {"data",
                                {{"ticket", kTicket},
                                 {"created_at", 1702204000},
                                 {"ttl", 259200},
                                 {"context", Json::object()},
                                 {"nav",
                                  {{"img",
                                    "https://i0.hdslb.com/bfs/wbi/"
                                    "7cd084941338484aae1ad9425b84077c.png"},
                                   {"sub",
                                    "https://i0.hdslb.com/bfs/wbi/"
                                    "4932caff0ff746eab6f01bf08b70ac45.png"}}}}},
                               {"ttl", 1}}));
    server_.On("GET", "/x/web-interface/view", [this](const auto& r) { return View(r); });
    server_.On("GET", "/pgc/view/web/season", [this](const auto& r) { return Season(r); });
    server_.On("GET", "/pgc/review/user", [this](const auto& r) { return Review(r); });
    // Both stream routes share PlayUrl; the flag selects the signature check, the region lock and
    // the shape of the envelope.
    server_.On("GET", "/x/player/wbi/playurl", [this](const auto& r) { return PlayUrl(r, false); });
    server_.On("GET", "/pgc/player/web/v2/playurl",
               [this](const auto& r) { return PlayUrl(r, true); });
    server_.On("GET", "/x/player/wbi/v2", [this](const auto& r) { return PlayerInfo(r); });
    server_.On("GET", "/x/v1/dm/list.so", [this](const auto& r) { return DanmakuFile(r); });
}

void FakeVideoSite::SetViewPoints(std::int64_t cid, const std::vector<FakeViewPoint>& points) {
    std::lock_guard lock(mutex_);
    // Replaces the earlier points of this cid; subtitles, streams and danmaku are replaced in the
    // same way, while videos and seasons are appended.
    viewPoints_[cid] = points;
}

void FakeVideoSite::SetDanmakuXml(std::int64_t cid, const std::string& xml) {
    std::lock_guard lock(mutex_);
    danmaku_[cid] = xml;
}

FakeResponse FakeVideoSite::DanmakuFile(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = danmaku_.find(QueryId(request, "oid"));
    // A missing file is a real HTTP 404 here, whereas the JSON routes answer 200 with an error
    // code in the body.
    if (found == danmaku_.end()) return FakeResponse{404, "", "text/plain"};
    // The body is compressed to match its Content-Encoding header, so the client has to inflate it
    // before it sees the XML the test set.
    return FakeResponse{
        200, RawDeflate(found->second), "text/xml", {{"Content-Encoding", "deflate"}}};
}

void FakeVideoSite::AddVideo(const FakeVideo& video) {
    std::lock_guard lock(mutex_);
    // Entries are searched in the order they were added, so a second video with the same aid or
    // bvid stays hidden behind the first.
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
    // Short links live under a "/b23" prefix on the same server. The path needs its leading slash:
    // "/abc" is served at "/b23/abc" and redirects to location.
    server_.On("GET", "/b23" + path, FakeResponse{302, "", "text/html", {{"Location", location}}});
}

std::string FakeVideoSite::ServeSubtitleFile(const std::string& name, const std::string& body) {
    // Only serves the file. For a client to discover it, the returned address has to go into a
    // track passed to SetSubtitles.
    server_.On("GET", "/subtitle/" + name, FakeResponse{200, body, "application/json"});
    return BaseUrl() + "/subtitle/" + name;
}

std::vector<RecordedRequest> FakeVideoSite::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : server_.Requests()) {
        // Compares the path alone, as the query is a separate field; requests with different
        // parameters therefore all count.
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

// Has a side effect: a well-formed request may use up one of the planned rejections, so it should
// be called once per request. It runs without the mutex, since the counter is atomic.
bool FakeVideoSite::SignatureRejected(const RecordedRequest& request) {
    // Malformed requests return here and leave the counter alone. Only the presence of wts and the
    // length of w_rid are checked, not the signature's value.
    if (QueryValue(request.query, "wts").empty() || QueryValue(request.query, "w_rid").size() != 32)
        return true;
    // With the counter at 2, the first two well-formed requests are refused and the third passes.
    // The exchange succeeds only if no other request changed the counter meanwhile; otherwise the
    // value is loaded again, so parallel requests cannot share one rejection or push it below
    // zero.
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
        // Either id is enough. The tests for 0 and "" keep an id the request did not send from
        // matching a fixture whose own id was left empty.
        if ((aid != 0 && video.aid == aid) || (!bvid.empty() && video.bvid == bvid)) {
            Json pages = Json::array();
            int number = 0;
            for (const FakeVideoPage& page : video.pages) {
                // Pages are numbered from 1 in the order of the fixture.
                pages.push_back(
                    {{"cid", page.cid},
                     {"page", ++number},
                     {"from", "vupload"},
                     {"part", page.part},
                     {"duration", page.duration},
                     {"vid", ""},
                     {"weblink", ""},
                     {"dimension", {{"width", 1920}, {"height", 1080}, {"rotate", 0}}}});
            }
            // The video's duration is the sum of its pages: 60 and 90 give 150.
            int duration = 0;
            for (const FakeVideoPage& page : video.pages) duration += page.duration;
            Json data{{"bvid", video.bvid},
                      {"aid", video.aid},
                      {"videos", video.pages.size()},
                      {"tid", 27},
                      {"copyright", 1},
                      {"pic", "http://i0.hdslb.com/bfs/archive/cover.jpg"},
                      {"title", video.title},
                      {"pubdate", 1700000000},
                      {"duration", duration},
                      {"owner", {{"mid", 2}, {"name", "作者"}, {"face", ""}}},
                      {"pages", pages},
                      {"subtitle", {{"allow_submit", false}, {"list", Json::array()}}}};
            // The top-level cid is that of the first page. A video without pages has no such key,
            // so a client cannot count on it.
            if (!video.pages.empty()) data["cid"] = video.pages.front().cid;
            // redirect_url and desc appear only when the fixture sets them, while pic and pubdate
            // override the defaults put in above.
            if (!video.redirectUrl.empty()) data["redirect_url"] = video.redirectUrl;
            if (!video.pic.empty()) data["pic"] = video.pic;
            if (!video.desc.empty()) data["desc"] = video.desc;
            if (video.pubdate != 0) data["pubdate"] = video.pubdate;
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
        // A season is found by its own id or by that of any episode in it. When a request sends
        // both, either one is enough, and the first matching season wins.
        bool match = seasonId != 0 && season.seasonId == seasonId;
        for (const FakeEpisode& episode : season.episodes) {
            match = match || (episodeId != 0 && episode.id == episodeId);
        }
        // Episodes in the extra sections count too, so their ids also lead to the season they
        // belong to.
        for (const FakeSection& section : season.sections) {
            for (const FakeEpisode& episode : section.episodes) {
                match = match || (episodeId != 0 && episode.id == episodeId);
            }
        }
        if (!match) continue;
        Json sections = Json::array();
        int sectionId = 40000;
        for (const FakeSection& section : season.sections) {
            // Section ids come from the position, 40001 for the first and 40002 for the second, so
            // reordering the fixture's sections changes them.
            sections.push_back({{"id", ++sectionId},
                                {"title", section.title},
                                {"type", 1},
                                {"episode_id", 0},
                                {"episode_ids", Json::array()},
                                {"episodes", EpisodesJson(section.episodes)}});
        }
        // The payload sits under "result", not "data" as in View. new_ep is taken from the last
        // main episode, or is 0 and "" when there is none; the sections play no part in it.
        Json answer =
            Json{{"code", 0},
                 {"message", "success"},
                 {"result",
                  {{"season_id", season.seasonId},
                   {"media_id", season.mediaId},
                   {"season_title", season.title},
                   {"title", season.title},
                   {"type", 1},
                   {"total", season.total},
                   {"publish",
                    {{"is_finish", season.finished ? 1 : 0},
                     {"is_started", 1},
                     {"pub_time", season.pubTime},
                     {"unknow_pub_date", 0},
                     {"weekday", 0}}},
                   {"new_ep",
                    {{"id", season.episodes.empty() ? 0 : season.episodes.back().id},
                     {"desc", season.finished ? "已完结, 全12话" : "连载中"},
                     {"is_new", 0},
                     {"title", season.episodes.empty() ? "" : season.episodes.back().title}}},
                   {"episodes", EpisodesJson(season.episodes)},
                   {"section", sections}}}};
        // Without a cover or evaluate text the keys are absent, not empty.
        if (!season.cover.empty()) answer["result"]["cover"] = season.cover;
        if (!season.evaluate.empty()) answer["result"]["evaluate"] = season.evaluate;
        return JsonAnswer(answer);
    }
    return SiteFailure(-404, "啥都木有");
}

FakeResponse FakeVideoSite::Review(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::int64_t mediaId = QueryId(request, "media_id");
    for (const SiteSeason& season : seasons_) {
        if (season.mediaId == mediaId) {
            // Gives only the step from media id to season id; the client then asks the season
            // route for the episodes.
            return JsonAnswer(Json{
                {"code", 0},
                {"result", {{"media", {{"media_id", mediaId}, {"season_id", season.seasonId}}}}}});
        }
    }
    return SiteFailure(-404, "啥都木有");
}

FakeResponse FakeVideoSite::PlayUrl(const RecordedRequest& request, bool bangumi) {
    // The order matters: for bangumi the check is skipped before SignatureRejected runs, so those
    // requests need no signature and use up no planned rejection.
    if (!bangumi && SignatureRejected(request)) return SiteFailure(-352, "风控校验失败");
    std::lock_guard lock(mutex_);
    const auto found = streams_.find(QueryId(request, "cid"));
    if (found == streams_.end()) return SiteFailure(-404, "啥都木有");
    const FakeStreams& streams = found->second;
    // limitReason affects only the bangumi route; the plain one goes on to serve the same
    // fixture's streams.
    if (bangumi && !streams.limitReason.empty()) {
        // The region lock of the v2 player: code 0, no streams, the reason in play_check.
        return JsonAnswer(Json{{"code", 0},
                               {"message", "success"},
                               {"result",
                                {{"play_check",
                                  {{"can_play", 0},
                                   {"limit_play_reason", streams.limitReason},
                                   {"play_detail", "PLAY_NONE"}}},
                                 {"play_video_type", "none"},
                                 {"video_info", nullptr}}}});
    }
    Json data;
    // Single files are served when fnval is exactly "1", and also when the fixture has no video
    // tracks. The other branch calls front() on those tracks and relies on this.
    if (QueryValue(request.query, "fnval") == "1" || streams.video.empty()) {
        data = PlayData(streams, streams.durlQuality);
        data["durl"] = SingleFiles(streams);
    } else {
        // The first video track decides the reported quality, so the order of tracks in the
        // fixture matters.
        data = PlayData(streams, streams.video.front().id);
        // The dash duration is timelength divided by 1000, so 90000 becomes 90, while PlayData
        // reports timelength unchanged.
        data["dash"] = {{"duration", streams.timelength / 1000},
                        {"minBufferTime", 1.5},
                        {"min_buffer_time", 1.5},
                        {"video", Tracks(streams.video, false)},
                        {"audio", Tracks(streams.audio, true)},
                        {"dolby", {{"type", 0}, {"audio", nullptr}}},
                        {"flac", nullptr}};
    }
    if (bangumi) {
        // The same stream data goes out in two envelopes: under result.video_info with a
        // play_check for bangumi, directly under data otherwise. A preview is still playable, with
        // can_play 1, and shows only in is_preview and play_detail.
        return JsonAnswer(
            Json{{"code", 0},
                 {"message", "success"},
                 {"result",
                  {{"is_preview", streams.preview ? 1 : 0},
                   {"is_drm", false},
                   {"play_check",
                    {{"can_play", 1},
                     {"limit_play_reason", ""},
                     {"play_detail", streams.preview ? "PLAY_PREVIEW" : "PLAY_WHOLE"}}},
                   {"play_video_type", "normal"},
                   {"video_info", data}}}});
    }
    return JsonAnswer(Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", data}});
}

FakeResponse FakeVideoSite::PlayerInfo(const RecordedRequest& request) {
    // Shares its counter of planned rejections with the plain stream route, so a request to either
    // one uses them up.
    if (SignatureRejected(request)) return SiteFailure(-352, "风控校验失败");
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    // A cid without subtitles is no error: the answer has code 0 and an empty list. The view
    // points below follow the same rule, and the two are independent of each other.
    if (const auto found = subtitles_.find(QueryId(request, "cid")); found != subtitles_.end()) {
        for (const FakeSubtitleTrack& track : found->second) {
            list.push_back({{"lan", track.lan}, {"subtitle_url", track.url}});
        }
    }
    Json points = Json::array();
    if (const auto found = viewPoints_.find(QueryId(request, "cid")); found != viewPoints_.end()) {
        for (const FakeViewPoint& point : found->second) {
            points.push_back(
                {{"type", 2}, {"from", point.from}, {"to", point.to}, {"content", point.content}});
        }
    }
    return JsonAnswer(Json{
        {"code", 0}, {"data", {{"subtitle", {{"subtitles", list}}}, {"view_points", points}}}});
}

}  // namespace ferrodot::test
