/*
 * Turns links, episode ids and list pages into requests to the site and hands the answers to the
 * reader functions. A link is parsed, a short one is first followed to its target, and the result
 * is listed as a video or a season; the ids in that listing then drive the stream requests. Public
 * calls run inside Guarded, so the private helpers let exceptions pass. All requests go through
 * one requester, while list pages and the part look-ups made for them also share one pacer.
 */
#include "site/site_client.h"

#include <climits>
#include <set>
#include <utility>

#include "net/ascii_text.h"
#include "net/http_headers.h"
#include "site/danmaku_xml.h"
#include "site/listing_reader.h"
#include "site/play_answer.h"
#include "site/player_answer.h"
#include "site/site_errors.h"
#include "site/stream_choice.h"
#include "site/subtitle_srt.h"
#include "site/subtitle_url_policy.h"
#include "site/video_list_requests.h"

namespace ferrodot::site {
namespace {

// Counts requests for one link: when the fifth answer still names a short link, FollowShortLink
// gives up without asking for it.
constexpr int kMaxShortLinkHops = 5;
// Between two pages of a list; a long list is read at a pace the site tolerates.
constexpr std::chrono::milliseconds kListPageGap{300};

// Any escape (a bad allocation, a library fault) becomes an answer instead of a crash.
template <class T, class Body>
SiteResult<T> Guarded(Body&& body) {
    // Errors the body returns itself pass through unchanged; only an exception is replaced.
    try {
        return body();
    } catch (...) {
        return UnreadableAnswer();
    }
}

// Each match overwrites the one before, so the last Location line counts when there are several.
// The result is empty when there is none, which FollowShortLink treats as an unknown link.
std::string LocationOf(std::string_view headers) {
    std::string location;
    for (const std::string& line : HeaderLines(headers)) {
        if (!StartsWithNoCase(line, "location:")) continue;
        // 9 is the length of "location:". Only leading spaces are dropped after it, so "Location:
        // /abc" gives "/abc".
        std::string_view value = std::string_view(line).substr(9);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        location = std::string(value);
    }
    return location;
}

// The cap is on length, not on value: 19 digits is as long as the largest signed 64-bit number.
// Empty text fails, so callers with an optional id must test for emptiness first.
bool IsDecimal(std::string_view text) {
    if (text.empty() || text.size() > 19) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Unlike IsDecimal this accepts empty text, because an episode may come without a BV id.
// Characters with a meaning in a query, such as & and =, are refused.
bool IsAlnumText(std::string_view text) {
    if (text.size() > 32) return false;
    for (char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// The video's id for the stream and subtitle requests: the av number, or the BV id.
void AddVideoId(QueryParams& params, const ListingEntry& entry, const char* avName) {
    // An av number of 0 means it is not known, and the BV id takes its place. The caller names the
    // av parameter because the stream requests call it "avid" and the subtitle request "aid".
    if (entry.avid > 0) {
        params.emplace_back(avName, std::to_string(entry.avid));
    } else {
        params.emplace_back("bvid", entry.bvid);
    }
}

// The query of an ordinary video's stream request: fnval 4048 asks for DASH, 1 for one file.
// Without a log-in the site offers its trial qualities only when asked to.
QueryParams VideoStreamParams(const ListingEntry& entry, int qn, const char* fnval,
                              const std::string& cookie) {
    QueryParams params;
    AddVideoId(params, entry, "avid");
    params.insert(params.end(), {{"cid", std::to_string(entry.cid)},
                                 {"qn", std::to_string(qn)},
                                 {"fnval", fnval},
                                 {"fnver", "0"},
                                 {"fourk", "1"}});
    if (!HasLogInCookie(cookie)) params.emplace_back("try_look", "1");
    return params;
}

// The episode's ids as the player requests take them; nullopt when one of them is malformed.
std::optional<QueryParams> EpisodeQuery(const EpisodeRef& episode) {
    // The cid is required, and the av number may be missing only when there is a BV id. An empty
    // avid with bvid "BV1x" and cid "5" gives bvid=BV1x and cid=5; a malformed avid is refused
    // even beside a good bvid.
    const bool valid =
        IsDecimal(episode.cid) &&
        (IsDecimal(episode.avid) || (episode.avid.empty() && !episode.bvid.empty())) &&
        IsAlnumText(episode.bvid) && (episode.episodeId.empty() || IsDecimal(episode.episodeId)) &&
        (episode.seasonId.empty() || IsDecimal(episode.seasonId));
    if (!valid) return std::nullopt;
    QueryParams ids;
    if (!episode.avid.empty()) ids.emplace_back("aid", episode.avid);
    if (!episode.bvid.empty()) ids.emplace_back("bvid", episode.bvid);
    ids.emplace_back("cid", episode.cid);
    if (!episode.episodeId.empty()) ids.emplace_back("ep_id", episode.episodeId);
    if (!episode.seasonId.empty()) ids.emplace_back("season_id", episode.seasonId);
    return ids;
}

}  // namespace

// The requester and the pacer get the same back-off and stop token. The token is moved into the
// pacer, so requester_ has to be initialised first, which depends on the order the members are
// declared in.
SiteClient::SiteClient(HttpClient& http, SiteEndpoints endpoints, const std::string& userAgent,
                       const Clock& clock, BackOff& backOff, std::stop_token stop,
                       SiteRequestLimits limits)
    : requester_(http, std::move(endpoints), userAgent, clock, backOff, stop, limits),
      listPacer_(backOff, kListPageGap, std::move(stop)) {}

SiteResult<Listing> SiteClient::ListLink(std::string_view link, const std::string& cookie) {
    return Guarded<Listing>([&]() -> SiteResult<Listing> {
        const auto parsed = ParseSiteLink(link, HostOf(requester_.Endpoints().site));
        if (!parsed) return UnknownLink();
        if (parsed->kind != SiteLink::Kind::Short) return ListSiteLink(*parsed, cookie);
        // The cookie is not handed to the short-link requests; it is used only once the target is
        // known.
        auto target = FollowShortLink(*parsed);
        if (!target.Ok()) return target.Error();
        return ListSiteLink(target.Value(), cookie);
    });
}

SiteResult<SiteLink> SiteClient::FollowShortLink(const SiteLink& link) {
    const std::string& base = requester_.Endpoints().shortLinks;
    const std::string siteHost = HostOf(requester_.Endpoints().site);
    // Paths already asked for in this call. With /a leading to /b and /b back to /a, the third
    // insert fails and the loop is reported before a third request goes out.
    std::set<std::string> seen;
    std::string path = link.shortPath;
    for (int hop = 0; hop < kMaxShortLinkHops; ++hop) {
        if (!seen.insert(path).second) return SiteError{400, "无法识别的链接：短链接循环跳转"};
        const HttpResponse response = requester_.GetRaw(base + path);
        // Redirects have to arrive here as plain answers, because the loop reads their Location
        // itself. A status of 400 or more is a transfer error, while an answer below 300 or
        // without a Location means the link leads nowhere useful.
        if (!response.Answered() || response.status >= 400) return ErrorFromTransfer(response);
        const std::string location = LocationOf(response.headers);
        if (response.status < 300 || location.empty()) return UnknownLink();
        // A location starting with "/" is relative to the short-link base; anything else is parsed
        // as it stands. Each target goes through ParseSiteLink, so a redirect to something it does
        // not recognise ends as an unknown link and is never requested.
        const auto next =
            ParseSiteLink(location.front() == '/' ? base + location : location, siteHost);
        if (!next) return UnknownLink();
        if (next->kind != SiteLink::Kind::Short) return *next;
        path = next->shortPath;
    }
    return SiteError{400, "无法识别的链接：短链接跳转次数过多"};
}

SiteResult<Listing> SiteClient::ListSiteLink(const SiteLink& link, const std::string& cookie) {
    switch (link.kind) {
        case SiteLink::Kind::Video:
            return ListVideo(link, cookie);
        case SiteLink::Kind::Season:
            // The 0 says that no particular episode was linked; the episode case below passes its
            // id so that the listing can point at it.
            return ListSeason({{"season_id", std::to_string(link.id)}}, 0, cookie);
        case SiteLink::Kind::Episode:
            return ListSeason({{"ep_id", std::to_string(link.id)}}, link.id, cookie);
        case SiteLink::Kind::Media: {
            // A media id is not accepted by the season request, so one extra request translates it
            // into a season id first. A missing or non-positive id ends here instead of being sent
            // on.
            auto result =
                requester_.GetJson("/pgc/review/user", {{"media_id", std::to_string(link.id)}},
                                   cookie, false, "result");
            if (!result.Ok()) return result.Error();
            const auto seasonId = IdMember(Member(result.Value(), "media"), "season_id");
            if (!seasonId || *seasonId <= 0) return IncompleteAnswer();
            return ListSeason({{"season_id", std::to_string(*seasonId)}}, 0, cookie);
        }
        // ListLink resolves short links before calling this, so the case only completes the
        // switch.
        case SiteLink::Kind::Short:
            break;
    }
    return UnknownLink();
}

SiteResult<Listing> SiteClient::ListVideo(const SiteLink& link, const std::string& cookie) {
    QueryParams params;
    // The BV id is preferred, and the av number is used only when there is none.
    if (!link.bvid.empty()) {
        params.emplace_back("bvid", link.bvid);
    } else {
        params.emplace_back("aid", std::to_string(link.avid));
    }
    auto data = requester_.GetJson("/x/web-interface/view", params, cookie, false);
    if (!data.Ok()) return data.Error();
    // A bangumi episode published as a video is listed as its season.
    const std::string redirect = TextMember(&data.Value(), "redirect_url");
    // The redirect is followed only if it also parses as an episode link; otherwise the video is
    // listed from the data already fetched.
    if (redirect.find("/bangumi/play/ep") != std::string::npos) {
        const auto episode = ParseSiteLink(redirect, HostOf(requester_.Endpoints().site));
        if (episode && episode->kind == SiteLink::Kind::Episode) {
            return ListSeason({{"ep_id", std::to_string(episode->id)}}, episode->id, cookie);
        }
    }
    return ListingFromView(data.Value(), link.part);
}

SiteResult<Listing> SiteClient::ListSeason(const QueryParams& which, std::int64_t episodeId,
                                           const std::string& cookie) {
    // The payload of this answer sits under "result", so the key is named explicitly.
    auto result = requester_.GetJson("/pgc/view/web/season", which, cookie, false, "result");
    if (!result.Ok()) return result.Error();
    return ListingFromSeason(result.Value(), episodeId);
}

SiteResult<StreamChoice> SiteClient::Streams(const Listing& listing, int part, int qn,
                                             bool wantMirror, const std::string& cookie,
                                             const StreamPreference& preference) {
    return Guarded<StreamChoice>([&]() -> SiteResult<StreamChoice> {
        // Parts count from 1, so part 1 is entries[0]. The lower bound needs its own test: 0 would
        // pass the size comparison and then index before the first entry.
        if (part < 1 || static_cast<std::size_t>(part) > listing.entries.size())
            return SiteError{500, "所选分集不存在"};
        const ListingEntry& entry = listing.entries[static_cast<std::size_t>(part - 1)];
        // Receives the quality DashStreams really picked, which may differ from qn; Mirror needs
        // it for its comparison.
        int chosenId = 0;
        auto choice = DashStreams(listing, entry, qn, cookie, &chosenId, preference);
        if (!choice.Ok()) return choice;
        // A single-file answer already names itself as the mirror, so a second request would gain
        // nothing. Bangumi entries are left out because Mirror asks the endpoint for ordinary
        // videos.
        if (wantMirror && !listing.bangumi && !choice.Value().singleFile)
            choice.Value().mirror = Mirror(entry, qn, chosenId, cookie);
        // The streams are useful without subtitles, so a failed subtitle list costs nothing.
        QueryParams ids;
        AddVideoId(ids, entry, "aid");
        ids.emplace_back("cid", std::to_string(entry.cid));
        if (listing.bangumi) {
            ids.emplace_back("ep_id", std::to_string(entry.episodeId));
            ids.emplace_back("season_id", std::to_string(listing.seasonId));
        }
        if (auto subtitles = SubtitleList(ids, cookie); subtitles.Ok())
            choice.Value().subtitles = std::move(subtitles.Value());
        return choice;
    });
}

SiteResult<StreamChoice> SiteClient::DashStreams(const Listing& listing, const ListingEntry& entry,
                                                 int qn, const std::string& cookie, int* chosenId,
                                                 const StreamPreference& preference) {
    // Without a log-in the site offers its trial qualities only when asked to.
    const bool loggedIn = HasLogInCookie(cookie);
    if (listing.bangumi) {
        QueryParams params = {{"ep_id", std::to_string(entry.episodeId)},
                              {"cid", std::to_string(entry.cid)},
                              {"qn", std::to_string(qn)},
                              {"fnval", "4048"},
                              {"fnver", "0"},
                              {"fourk", "1"}};
        if (!loggedIn) params.emplace_back("try_look", "1");
        auto answer =
            requester_.GetJson("/pgc/player/web/v2/playurl", params, cookie, false, "result");
        if (!answer.Ok()) return answer.Error();
        // The streams may be nested in "video_info" or lie directly in the payload. The reader
        // gets the whole payload as well as the part with the streams.
        const Json* info = Member(answer.Value(), "video_info");
        return StreamsFromPlayAnswer(answer.Value(), info != nullptr ? *info : answer.Value(),
                                     entry.durationSeconds, true, qn, chosenId, preference,
                                     loggedIn);
    }
    auto answer = requester_.GetJson("/x/player/wbi/playurl",
                                     VideoStreamParams(entry, qn, "4048", cookie), cookie, true);
    if (!answer.Ok()) return answer.Error();
    return StreamsFromPlayAnswer(answer.Value(), answer.Value(), entry.durationSeconds, false, qn,
                                 chosenId, preference, loggedIn);
}

std::optional<std::string> SiteClient::Mirror(const ListingEntry& entry, int qn, int chosenId,
                                              const std::string& cookie) {
    // The request repeats the quality that was asked for, but the file is kept only if it has the
    // quality the DASH choice ended on. If qn is 80, the choice is 64 and the file is 32, there is
    // no mirror. Failures give nullopt too, so they never cost the caller the streams.
    auto answer = requester_.GetJson("/x/player/wbi/playurl",
                                     VideoStreamParams(entry, qn, "1", cookie), cookie, true);
    if (!answer.Ok()) return std::nullopt;
    const auto file = ReadSingleFile(answer.Value());
    if (!file || file->url.empty() || file->quality != chosenId) return std::nullopt;
    return file->url;
}

SiteResult<std::vector<SubtitleTrack>> SiteClient::SubtitleList(const QueryParams& ids,
                                                                const std::string& cookie) {
    // The ids are sent as given: Streams builds them from a listing, and Subtitles has them
    // checked by EpisodeQuery. Media reads the chapters from this same endpoint.
    auto data = requester_.GetJson("/x/player/wbi/v2", ids, cookie, true);
    if (!data.Ok()) return data.Error();
    return ReadSubtitleTracks(data.Value());
}

SiteResult<std::vector<SubtitleTrack>> SiteClient::Subtitles(const EpisodeRef& episode,
                                                             const std::string& cookie) {
    return Guarded<std::vector<SubtitleTrack>>([&]() -> SiteResult<std::vector<SubtitleTrack>> {
        const auto ids = EpisodeQuery(episode);
        if (!ids) return SiteError{400, "视频编号无效"};
        // Here the subtitles are the whole request, so a failure is returned, whereas Streams
        // drops it.
        return SubtitleList(*ids, cookie);
    });
}

SiteResult<MediaInfo> SiteClient::Media(const EpisodeRef& episode, const std::string& cookie) {
    return Guarded<MediaInfo>([&]() -> SiteResult<MediaInfo> {
        const auto ids = EpisodeQuery(episode);
        if (!ids) return SiteError{400, "视频编号无效"};
        // The view request takes a single video id. EpisodeQuery has already ensured that bvid is
        // filled when avid is empty, so the else branch has something to send.
        QueryParams video;
        if (!episode.avid.empty()) {
            video.emplace_back("aid", episode.avid);
        } else {
            video.emplace_back("bvid", episode.bvid);
        }
        // Either half is worth having alone: a cover without chapters, or chapters without one.
        auto view = requester_.GetJson("/x/web-interface/view", video, cookie, false);
        auto player = requester_.GetJson("/x/player/wbi/v2", *ids, cookie, true);
        // Only when both requests fail is there an error, and it is the view's. If one succeeds,
        // the other's field stays empty and its error is dropped.
        if (!view.Ok() && !player.Ok()) return view.Error();
        MediaInfo info;
        if (view.Ok()) info.cover = WithHttpsScheme(TextMember(&view.Value(), "pic"));
        if (player.Ok()) info.chapters = ReadChapters(player.Value());
        return info;
    });
}

SiteResult<std::vector<DanmakuComment>> SiteClient::Danmaku(std::string_view cid) {
    return Guarded<std::vector<DanmakuComment>>([&]() -> SiteResult<std::vector<DanmakuComment>> {
        // The cid is pasted into the address below as it is, so this check has to come first.
        if (!IsDecimal(cid)) return SiteError{400, "视频编号无效"};
        // The comment file comes deflated; the transfer undoes that.
        const HttpResponse response = requester_.GetRaw(requester_.Endpoints().api +
                                                        "/x/v1/dm/list.so?oid=" + std::string(cid));
        if (!response.Ok()) return ErrorFromTransfer(response);
        // A successful transfer can still carry something other than a comment file. Without this
        // test such a body could pass for a video that has no comments.
        if (response.body.find("<i") == std::string::npos) return UnreadableAnswer();
        return ReadDanmakuXml(response.body);
    });
}

SiteResult<std::string> SiteClient::SubtitleSrt(std::string_view subtitleUrl, bool toSimplified) {
    return Guarded<std::string>([&]() -> SiteResult<std::string> {
        // The address comes from the caller, so it is checked before any request is made.
        if (!IsAllowedSubtitleUrl(subtitleUrl, requester_.Endpoints().api))
            return SiteError{500, "字幕地址不是视频网站的地址"};
        const HttpResponse response = requester_.GetRaw(WithHttpsScheme(subtitleUrl));
        // Only the message of the transfer error is kept; the code is always 500 here, whatever
        // status the subtitle host gave.
        if (!response.Ok()) return SiteError{500, ErrorFromTransfer(response).message};
        const auto file = ParseSiteJson(response.body);
        // A body that is not JSON and JSON that is not a subtitle file both end as nullopt, and so
        // share one message.
        auto srt = file ? SubtitleFileToSrt(*file) : std::nullopt;
        if (!srt) return SiteError{500, "字幕文件无法解析"};
        // Returning before the converter is consulted keeps unconverted subtitles available even
        // when the conversion is not.
        if (!toSimplified) return std::move(*srt);
        if (!ChineseConverter::Available())
            return SiteError{500, "繁体字幕转换为简体失败：这个版本没有繁简转换的字库"};
        auto simplified = converter_.ToSimplified(*srt);
        if (!simplified) return SiteError{500, "繁体字幕转换为简体失败"};
        return std::move(*simplified);
    });
}

SiteResult<VideoListPage> SiteClient::ListVideos(const VideoListLink& list, int page,
                                                 const std::string& cookie) {
    return Guarded<VideoListPage>([&]() -> SiteResult<VideoListPage> {
        // Pace returns false only when its wait was stopped, so nothing has been requested yet.
        // The first page takes its turn without waiting.
        if (!listPacer_.Pace()) return SiteError{500, "请求已取消"};
        auto read = FetchVideoListPage(requester_, list, page, cookie);
        // Adds the part lists to the page in place. It reports no failure, so a page that was read
        // is returned even if some or all of its part look-ups fail.
        if (read.Ok()) ListParts(read.Value(), cookie);
        return read;
    });
}

// The parts of the videos of a page that have several, so that each part can be shown as a row
// of its own; paced as the pages are. A video whose parts cannot be had stays one row, whose
// parts are asked for when it is queued; after a refusal of the risk control the rest of the
// page stays so too.
void SiteClient::ListParts(VideoListPage& page, const std::string& cookie) {
    for (VideoListItem& item : page.items) {
        if (item.parts < 2 || item.bvid.empty()) continue;
        // Every look-up takes a turn of its own from the pacer that also spaces the pages. With 20
        // such videos on a page the last look-up starts at least 20 × 300 ms = 6 s after the
        // page's turn. A stop leaves the parts gathered so far in place.
        if (!listPacer_.Pace()) return;
        auto view =
            requester_.GetJson("/x/web-interface/view", {{"bvid", item.bvid}}, cookie, false);
        if (!view.Ok()) {
            if (view.Error().riskControl) return;
            continue;
        }
        // The view is read directly and not through ListVideo, so a redirect to a season is not
        // followed here. The 1 is merely the part to point at; only the entries are used.
        const auto listing = ListingFromView(view.Value(), 1);
        // With fewer than two entries there is nothing to split, and the item keeps the count it
        // came with.
        if (!listing.Ok() || listing.Value().entries.size() < 2) continue;
        for (const ListingEntry& entry : listing.Value().entries)
            item.partList.push_back({entry.cid, entry.name});
        // The count now follows the list: an item announced with 3 parts whose view names 5 ends
        // with parts = 5.
        item.parts = static_cast<int>(item.partList.size());
    }
}

}  // namespace ferrodot::site
