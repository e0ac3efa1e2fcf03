#include "parsing_service/protocol_handler.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <utility>

#include "parsing_service/answer_json.h"
#include "parsing_service/cache_key.h"
#include "parsing_service/cached_bytes.h"
#include "parsing_service/list_answer.h"

namespace ferrodot::parsing {

namespace {

constexpr int kDefaultQuality = 80;
constexpr int kBadRequest = 400;
constexpr int kSiteFailureHttpStatus = 502;
constexpr int kTooManyRequests = 429;
constexpr const char* kAnswerTooLarge = "解析结果过大，无法返回";

std::optional<int> IntOf(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> PartOf(const ServiceRequest& request, const site::Listing& listing) {
    const std::optional<int> part = IntOf(request.Get("p"));
    if (!part || *part < 1 || *part > static_cast<int>(listing.entries.size())) return std::nullopt;
    return part;
}

// What a client asks beyond the quality: `codec` ("hevc", "av1"; else AVC) and the output
// format `container` ("mkv" holds Dolby and Hi-Res audio). Unknown values ask for nothing.
site::StreamPreference PreferenceOf(const ServiceRequest& request) {
    site::StreamPreference preference;
    const std::string codec = request.Get("codec");
    if (codec == "hevc") preference.codecId = 12;
    if (codec == "av1") preference.codecId = 13;
    preference.richAudio = request.Get("container") == "mkv";
    return preference;
}

}  // namespace

ProtocolHandler::ProtocolHandler(site::SiteApi& site, const Clock& clock, ProtocolOptions options)
    : site_(site),
      options_(std::move(options)),
      memory_(options_.returnFreedMemory),
      listings_(
          clock, options_.cacheLifetime, options_.listingCacheBytes,
          [](const site::Listing& listing) { return parsing::CachedBytes(listing); },
          [this](std::size_t bytes) { memory_.Freed(bytes); }),
      streams_(
          clock, options_.cacheLifetime, options_.streamCacheBytes,
          [](const site::StreamChoice& streams) { return parsing::CachedBytes(streams); },
          [this](std::size_t bytes) { memory_.Freed(bytes); }),
      listPages_(
          clock, options_.cacheLifetime, options_.listingCacheBytes,
          [](const site::VideoListPage& page) { return parsing::CachedBytes(page); },
          [this](std::size_t bytes) { memory_.Freed(bytes); }) {}

// A failure must never read as success to a client that only compares `code`. A request the
// site's risk control holds back says how long to wait: `retry_after` (seconds) in the answer,
// and for a downloader, which reads no JSON, HTTP 429 with Retry-After. Clients that know
// neither see an ordinary failure.
ServiceReply ProtocolHandler::SiteErrorReply(const site::SiteError& error, int httpStatus) const {
    const int code = error.code == 200 ? 500 : error.code;
    if (!error.riskControl) return ErrorReply(code, error.message, httpStatus);
    const std::string seconds = std::to_string(options_.riskCoolDown.count());
    nlohmann::ordered_json answer;
    answer["code"] = code;
    answer["msg"] = error.message;
    answer["retry_after"] = options_.riskCoolDown.count();
    if (httpStatus == 200) return JsonReply(answer);
    ServiceReply reply = JsonReply(answer, kTooManyRequests);
    reply.headers.emplace_back("Retry-After", seconds);
    return reply;
}

ServiceReply ProtocolHandler::Handle(const ServiceRequest& request) {
    const IdleMemoryReturn::Answer building(memory_);
    ServiceReply reply = SafeDispatch(request);
    // What building the answer took, as much as the answer or more, is free by now.
    memory_.Freed(reply.body.size());
    return reply;
}

ServiceReply ProtocolHandler::SafeDispatch(const ServiceRequest& request) {
    try {
        ServiceReply reply = Dispatch(request);
        if (reply.body.size() <= options_.maxAnswerBytes) return reply;
        // A failure the client shows, in place of a body it would refuse unread.
        return ErrorReply(500, kAnswerTooLarge, reply.httpStatus < 400 ? 200 : reply.httpStatus);
    } catch (const std::exception&) {
        return ErrorReply(500, "服务内部错误");
    } catch (...) {
        return ErrorReply(500, "服务内部错误");
    }
}

ServiceReply ProtocolHandler::Dispatch(const ServiceRequest& request) {
    const std::string kind = request.Get("do");
    if (kind == "auto") return Auto(request);
    if (kind == "auto_url_direct") return DirectStream(request);
    if (kind == "get_subtitles") return SubtitleList(request);
    if (kind == "subtitles2srt") return SubtitleSrt(request);
    if (kind == "update") return Update(request);
    // Kinds of this service's own; a client asks for them only for extras it can do without.
    if (kind == "media_info") return MediaInfo(request);
    if (kind == "danmaku") return Danmaku(request);
    return ErrorReply(kBadRequest, "不支持的请求类型");
}

site::SiteResult<site::Listing> ProtocolHandler::Listing(const std::string& link,
                                                         const std::string& cookie) {
    return listings_.GetOrLoad(CacheKey(link, cookie),
                               [&] { return site_.ListLink(link, cookie); });
}

site::SiteResult<site::StreamChoice> ProtocolHandler::Streams(
    const std::string& link, const site::Listing& listing, int part, int qn, bool mirror,
    const std::string& cookie, const site::StreamPreference& preference) {
    const std::string extra = std::to_string(part) + "/" + std::to_string(qn) +
                              (mirror ? "/m" : "/d") + "/" + std::to_string(preference.codecId) +
                              (preference.richAudio ? "/r" : "/o");
    return streams_.GetOrLoad(CacheKey(link, cookie, extra), [&] {
        return site_.Streams(listing, part, qn, mirror, cookie, preference);
    });
}

site::SiteResult<site::VideoListPage> ProtocolHandler::ListPage(const site::VideoListLink& list,
                                                                int page,
                                                                const std::string& cookie) {
    return listPages_.GetOrLoad(
        CacheKey(site::VideoListKey(list), cookie, "page/" + std::to_string(page)),
        [&] { return site_.ListVideos(list, page, cookie); });
}

// A page of a list (`list_page`, 1 when not given). A request for the streams of entry `p` of
// that page, as a client that knows only listings makes, is one for that row's part, or for the
// video's first part when the row is the whole video.
ServiceReply ProtocolHandler::VideoList(const site::VideoListLink& list,
                                        const ServiceRequest& request, bool direct) {
    const int failureStatus = direct ? kBadRequest : 200;
    const std::optional<int> page =
        request.Has("list_page") ? IntOf(request.Get("list_page")) : std::optional<int>(1);
    if (!page || *page < 1) return ErrorReply(kBadRequest, "列表页码无效", failureStatus);
    const auto read = ListPage(list, *page, request.Get("cookie"));
    if (!read.Ok()) return SiteErrorReply(read.Error(), direct ? kSiteFailureHttpStatus : 200);

    if (direct || (request.Get("get_video_url") != "0" && request.Has("p"))) {
        const std::vector<ListRow> rows = ListRows(read.Value());
        const std::optional<int> p = IntOf(request.Get("p"));
        if (!p || *p < 1 || *p > static_cast<int>(rows.size()))
            return ErrorReply(kBadRequest, "分P序号超出范围", failureStatus);
        const ListRow& row = rows[static_cast<std::size_t>(*p - 1)];
        ServiceRequest single = request;
        single.fields["url"] =
            VideoPageAddress(options_.siteUrl, read.Value().items[row.item].bvid);
        single.fields["p"] = std::to_string(std::max(row.part, 1));
        return direct ? DirectStream(single) : Auto(single);
    }
    return JsonReply(SuccessAnswer(VideoListData(list, *page, read.Value(), options_.siteUrl)));
}

ServiceReply ProtocolHandler::Auto(const ServiceRequest& request) {
    const std::string link = request.Get("url");
    if (link.empty()) return ErrorReply(kBadRequest, "无法识别的链接");
    if (const auto list = site::ParseVideoListLink(link, {}))
        return VideoList(*list, request, false);
    const std::string cookie = request.Get("cookie");
    const auto listing = Listing(link, cookie);
    if (!listing.Ok()) return SiteErrorReply(listing.Error());
    nlohmann::ordered_json data = ListingData(listing.Value());

    const bool listOnly = request.Get("get_video_url") == "0";
    if (!listOnly && request.Has("p")) {
        const std::optional<int> part = PartOf(request, listing.Value());
        if (!part) return ErrorReply(kBadRequest, "分P序号超出范围");
        const bool mirror = request.Get("mirror") == "1";
        const int qn = IntOf(request.Get("qn")).value_or(kDefaultQuality);
        const auto streams =
            Streams(link, listing.Value(), *part, qn, mirror, cookie, PreferenceOf(request));
        if (!streams.Ok()) return SiteErrorReply(streams.Error());
        AddStreams(data, streams.Value(), mirror);
    } else if (!listOnly && listing.Value().entries.size() == 1) {
        // A single-episode season is queued from this answer alone, subtitles included.
        const site::ListingEntry& only = listing.Value().entries.front();
        const site::EpisodeRef ref{
            std::to_string(only.avid), only.bvid, std::to_string(only.cid),
            only.episodeId ? std::to_string(only.episodeId) : "",
            listing.Value().seasonId ? std::to_string(listing.Value().seasonId) : ""};
        if (const auto tracks = site_.Subtitles(ref, cookie); tracks.Ok())
            data["subtitles"] = SubtitlesJson(tracks.Value());
    }
    return JsonReply(SuccessAnswer(std::move(data)));
}

ServiceReply ProtocolHandler::DirectStream(const ServiceRequest& request) {
    // The downloader reads this answer: a failure must be an HTTP failure, or it would save the
    // JSON as the stream.
    const std::string which = request.Get("dash");
    if (which != "video" && which != "audio")
        return ErrorReply(kBadRequest, "dash 只能是 video 或 audio", kBadRequest);
    const std::string link = request.Get("url");
    if (const auto list = site::ParseVideoListLink(link, {}))
        return VideoList(*list, request, true);
    const std::string cookie = request.Get("cookie");
    const auto listing = Listing(link, cookie);
    if (!listing.Ok()) return SiteErrorReply(listing.Error(), kSiteFailureHttpStatus);
    const std::optional<int> part = PartOf(request, listing.Value());
    if (!part) return ErrorReply(kBadRequest, "分P序号超出范围", kBadRequest);
    const int qn = IntOf(request.Get("qn")).value_or(kDefaultQuality);
    const auto streams =
        Streams(link, listing.Value(), *part, qn, false, cookie, PreferenceOf(request));
    if (!streams.Ok()) return SiteErrorReply(streams.Error(), kSiteFailureHttpStatus);
    const std::string& target =
        which == "video" ? streams.Value().videoUrl : streams.Value().audioUrl;
    if (target.empty()) return ErrorReply(404, "没有可用的音视频流", 404);

    ServiceReply reply;
    reply.httpStatus = 302;
    reply.code = 302;
    reply.contentType = "text/plain; charset=utf-8";
    reply.headers.emplace_back("Location", target);
    // The downloader that follows this sees no answer: the log tells of a lower quality.
    if (which == "video") {
        reply.note = QualityNote(listing.Value(), *part, qn, streams.Value().quality,
                                 streams.Value().qualityNote);
    }
    return reply;
}

ServiceReply ProtocolHandler::SubtitleList(const ServiceRequest& request) {
    const site::EpisodeRef ref{request.Get("avid"), request.Get("bvid"), request.Get("cid"),
                               request.Get("epid"), request.Get("ssid")};
    const auto tracks = site_.Subtitles(ref, request.Get("cookie"));
    if (!tracks.Ok()) return SiteErrorReply(tracks.Error());
    return JsonReply(SuccessAnswer(SubtitlesJson(tracks.Value())));
}

ServiceReply ProtocolHandler::MediaInfo(const ServiceRequest& request) {
    const site::EpisodeRef ref{request.Get("avid"), request.Get("bvid"), request.Get("cid"),
                               request.Get("epid"), request.Get("ssid")};
    const auto info = site_.Media(ref, request.Get("cookie"));
    if (!info.Ok()) return SiteErrorReply(info.Error());
    return JsonReply(SuccessAnswer(MediaInfoJson(info.Value())));
}

ServiceReply ProtocolHandler::Danmaku(const ServiceRequest& request) {
    const auto comments = site_.Danmaku(request.Get("cid"));
    if (!comments.Ok()) return SiteErrorReply(comments.Error());
    return JsonReply(SuccessAnswer(DanmakuJson(comments.Value())));
}

ServiceReply ProtocolHandler::SubtitleSrt(const ServiceRequest& request) {
    // The client takes any body but a JSON object with code 500 as the subtitle file.
    const auto srt = site_.SubtitleSrt(request.Get("url"), request.Get("zht2zhs") == "1");
    if (!srt.Ok()) return ErrorReply(500, srt.Error().message);
    if (srt.Value().empty()) return ErrorReply(500, "字幕为空");
    ServiceReply reply;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = srt.Value();
    return reply;
}

ServiceReply ProtocolHandler::Update(const ServiceRequest& request) const {
    // No update and no component are offered: new_ver is the asking client's own version.
    const std::string client = request.Get("client");
    double version = 0;
    const auto [end, error] =
        std::from_chars(client.data(), client.data() + client.size(), version);
    if (client.empty() || error != std::errc() || end != client.data() + client.size()) {
        std::from_chars(options_.programVersion.data(),
                        options_.programVersion.data() + options_.programVersion.size(), version);
    }
    nlohmann::ordered_json data;
    data["new_ver"] = version;
    for (const char* field :
         {"url", "force", "ffmpeg_md5", "ffmpeg_bin", "ffplay_md5", "ffplay_bin"})
        data[field] = "";
    return JsonReply(SuccessAnswer(std::move(data)));
}

}  // namespace ferrodot::parsing
