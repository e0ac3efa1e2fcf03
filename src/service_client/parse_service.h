#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "net/http_client.h"
#include "service_client/fetched.h"
#include "service_client/media_answers.h"
#include "service_client/service_answer.h"
#include "service_client/stream_wishes.h"
#include "service_client/version_info.h"
#include "service_client/work_answer.h"

namespace ferrodot {

class HttpClient;
class Preferences;

// What this client tells the parsing service about itself. Built once at start-up.
struct ServiceIdentity {
    std::string clientKey;        // 16 letters and digits
    std::string clientVersion;    // "6.4"
    std::string userAgent;        // sent with every form request but the update request
    std::string siteUrl;          // the video site, in front of "/bangumi/play/ss"
    std::string builtInEndpoint;  // also the fixed target of the update request
};

// The values compiled into this build, completed with the version and the user agent.
ServiceIdentity BuildServiceIdentity(std::string clientVersion, std::string userAgent);

// How `code` is compared with 200: within 1e-7, or by its integer part (the subtitle list).
enum class CodeRule { Tolerance, IntegerPart };

// Empty body, then JSON, then `code`. A missing `code` reads as 0 and fails.
ServiceAnswer JudgeAnswer(std::string_view body, CodeRule rule = CodeRule::Tolerance);
// A subtitle body is usable unless it is empty or a JSON answer whose `code` is 500.
bool IsUsableSubtitle(std::string_view body);

// The longest a service request may take, however steadily its answer trickles in.
inline constexpr long kServiceRequestSeconds = 120;

// How long fetching one extra of a task (a cover or poster, chapters, danmaku) may take, so
// that a slow one costs seconds and not the task's minutes: the whole transfer, and a transfer
// slower than `lowSpeedBytesPerSecond` for `lowSpeedSeconds`.
struct ExtraFetchLimits {
    long totalSeconds = 15;
    long lowSpeedBytesPerSecond = 1024;
    long lowSpeedSeconds = 8;
};

// Which stream an `auto_url_direct` address delivers.
enum class DashStream { Video, Audio };

// The ids of one episode, as the texts of the listing's fields.
struct EpisodeIds {
    std::string avid;
    std::string bvid;
    std::string cid;
    std::string episodeId;
    std::string seasonId;
};

// What fetching a subtitle gave: the SRT bytes, or why there are none.
struct SubtitleFetch {
    std::optional<std::string> srt{};
    HttpError error = HttpError::None;  // no answer came
    long httpStatus = 0;                // the answer's status
    std::string serviceMessage{};       // `msg` of an answer that refused with `code` 500
};

// The requests of the parsing service. Each call reads the endpoint and the cookie at that
// moment under the shared-settings lock, so any thread may call at any time; nothing is kept
// between calls. Requests block the calling thread until the answer is in.
class ParseService {
  public:
    ParseService(HttpClient& http, const Preferences& settings, ServiceIdentity identity);

    // The same requests sent to `endpoint` instead of the current one.
    ParseService AtEndpoint(std::string endpoint) const;
    // The same requests, ended as failures when `stop` is requested instead: the stop of the
    // task or run that asks.
    ParseService WithStop(std::stop_token stop) const;

    const ServiceIdentity& Identity() const { return identity_; }
    // Every request, also of copies made after this, ends as a failure the moment `stop` is
    // requested: the program's own stop, so no request keeps it from closing.
    void SetStopToken(std::stop_token stop) { stop_ = std::move(stop); }
    // The limits of fetching extras, also of copies made after this.
    void SetExtraFetchLimits(ExtraFetchLimits limits) { extraLimits_ = limits; }
    // The user agent is made at start-up after the service exists; set it before any request.
    void SetUserAgent(std::string userAgent) { identity_.userAgent = std::move(userAgent); }
    // The endpoint the next request goes to.
    std::string Endpoint() const;
    // The video site's page of a season: site + "/bangumi/play/ss" + id.
    std::string SeasonPageAddress(std::string_view seasonId) const;

    // The parts or episodes behind a link, without stream addresses.
    TypedAnswer<WorkAnswer> AutoListing(std::string_view link, int qn) const;
    // Page `listPage` of a list of videos: AutoListing for page 1, and from page 2 on the same
    // form with "&list_page=" + the page in front of the cookie. A service that knows no lists
    // ignores the field and names no further page.
    TypedAnswer<WorkAnswer> AutoListingPage(std::string_view link, int qn,
                                            long long listPage) const;
    // A season with its episodes' stream data (`url` is a link or a season page address).
    TypedAnswer<WorkAnswer> AutoSeason(std::string_view url, int qn) const;
    // The streams (or a ready-made mirror file) of part `p` (from 1).
    TypedAnswer<WorkAnswer> AutoStreams(std::string_view link, int p, int qn, bool mirror,
                                        const StreamWishes& wishes = {}) const;
    // An address that delivers one stream of episode `p` of a season; for the downloader.
    std::string DirectStream(std::string_view seasonId, int p, int qn, DashStream stream,
                             const StreamWishes& wishes = {}) const;
    // The same for part `p` of the video or season at `pageAddress` (written unencoded: it must
    // hold no "&", blank or control character).
    std::string DirectStreamAt(std::string_view pageAddress, int p, int qn, DashStream stream,
                               const StreamWishes& wishes = {}) const;
    // The subtitles of one episode; `code` is judged by its integer part.
    TypedAnswer<std::vector<SubtitleEntry>> SubtitleList(const EpisodeIds& ids) const;
    // The address that converts one subtitle file to SRT; a "zh-Hant" subtitle asks for
    // simplified characters when `traditionalToSimplified` (the user's wish) is on.
    std::string SubtitleSrt(std::string_view subtitleUrl, std::string_view lan,
                            bool traditionalToSimplified) const;
    // Fetches an address made by SubtitleSrt: the SRT bytes, or nullopt on failure (no answer,
    // an HTTP error status, an empty body or a JSON answer with `code` 500).
    std::optional<std::string> FetchSubtitleSrt(const std::string& address) const;
    // The same, saying why there is no subtitle.
    SubtitleFetch FetchSubtitle(const std::string& address) const;
    // The addresses of this program's own service kinds for one video: its cover and chapters,
    // and its danmaku. A service without them answers an error, which costs only the extra.
    std::string MediaInfoAddress(const EpisodeIds& ids) const;
    std::string DanmakuAddress(std::string_view cid) const;
    // Fetch and judge such an address within the extras' limits; nullopt for any failure.
    std::optional<MediaDetails> FetchMediaInfo(const std::string& address) const;
    std::optional<std::vector<DanmakuComment>> FetchDanmaku(const std::string& address) const;
    // A JPEG or PNG picture an answer named (a cover, a poster), at most a few MiB, within the
    // extras' limits; nullopt otherwise.
    std::optional<std::string> FetchPicture(const std::string& url) const;
    // The same three, saying why there is nothing: an error status, no answer, the service's
    // message, an answer that is no JSON or no picture.
    Fetched<MediaDetails> FetchMediaInfoWithReason(const std::string& address) const;
    Fetched<std::vector<DanmakuComment>> FetchDanmakuWithReason(const std::string& address) const;
    Fetched<std::string> FetchPictureWithReason(const std::string& url) const;
    // Why the service refused a DirectStream address that a downloader was refused at: the
    // address is asked once more, without following its redirect, and an error status's JSON
    // `msg` is the reason. "" for any other address or answer.
    std::string DirectStreamRefusal(const std::string& address) const;
    // Version information; always asks the built-in endpoint.
    TypedAnswer<VersionInfo> UpdateInfo() const;

  private:
    std::string Cookie() const;
    TypedAnswer<WorkAnswer> WorkAnswerOf(std::string_view body) const;
    std::string ClientFields(std::string_view extraField = {}) const;
    std::string PostForm(const std::string& endpoint, std::string form, bool withAgent) const;
    std::string GetJson(const std::string& address) const;
    HttpResponse FetchExtra(HttpRequestOptions options) const;
    HttpRequestOptions JsonRequest(const std::string& address) const;
    template <typename T, typename Read>
    Fetched<T> FetchJsonWithReason(const std::string& address, Read read) const;

    HttpClient* http_;
    const Preferences* settings_;
    ServiceIdentity identity_;
    std::optional<std::string> fixedEndpoint_;
    std::stop_token stop_;
    ExtraFetchLimits extraLimits_;
};

}  // namespace ferrodot
