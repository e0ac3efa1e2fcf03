/*
 * Builds the requests of the parsing service, sends them through the shared HttpClient and turns
 * the answers into typed results. Listings and the update check are posted as forms, subtitle
 * lists and extras are fetched by address, and some methods only build an address for a later
 * fetch or for the downloader. JSON answers mostly pass through JudgeAnswer, whose verdict Typed
 * or FetchJsonWithReason combines with the data a reader takes from the body. Endpoint and cookie
 * are looked up in the settings while a request is being built, so a changed setting counts from
 * the next request on.
 */
#include "service_client/parse_service.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "app/answer_limits.h"
#include "app/preferences.h"
#include "build_settings.h"
#include "media/picture.h"
#include "net/http_client.h"
#include "net/text_encoding.h"
#include "net/url_encoding.h"
#include "service_client/cookie_setting.h"

namespace ferrodot {

namespace {

constexpr double kSuccessCode = 200;
constexpr double kCodeTolerance = 1e-7;
constexpr double kSubtitleFailureCode = 500;
constexpr std::size_t kMaxPictureBytes = 8u << 20;
// A refusal is a short JSON answer.
constexpr std::size_t kMaxRefusalBytes = 64u << 10;

// Looks at the scheme alone and compares it case-sensitively.
bool IsWebAddress(std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

// A code of 200.4 passes as 200 under IntegerPart and fails under Tolerance. NaN fails both rules,
// since the isfinite test rejects it in one and a comparison with NaN is false in the other.
bool CodeIs(double code, double wanted, CodeRule rule) {
    if (rule == CodeRule::IntegerPart) {
        // The integer part, without converting values that no integer can hold.
        return std::isfinite(code) && std::trunc(code) == wanted;
    }
    return std::fabs(code - wanted) <= kCodeTolerance;
}

}  // namespace

ServiceIdentity BuildServiceIdentity(std::string clientVersion, std::string userAgent) {
    return ServiceIdentity{
        .clientKey = build::kClientKey,
        .clientVersion = std::move(clientVersion),
        .userAgent = std::move(userAgent),
        .siteUrl = build::kSiteUrl,
        .builtInEndpoint = build::kDefaultEndpoint,
    };
}

// Keeps just the wishes that differ from the service's defaults; an empty field means nothing is
// asked for. "HEVC" becomes the codec "hevc", while any codec other than hevc and av1 leaves the
// field empty.
StreamWishes WishesOf(std::string_view codecSetting, std::string_view outputFormat) {
    std::string codec;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char c : codecSetting)
        codec += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    StreamWishes wishes;
    if (codec == "hevc" || codec == "av1") wishes.codec = codec;
    if (!outputFormat.empty() && outputFormat != "mp4") wishes.container = outputFormat;
    return wishes;
}

namespace {

// "&codec=…&container=…" for the wishes that differ from the defaults.
std::string WishFields(const StreamWishes& wishes) {
    // Default wishes give an empty string, so such a request looks the same as one made without
    // wishes.
    std::string fields;
    if (!wishes.codec.empty())
        fields += "&codec=" + UrlEncode(wishes.codec, /*keepUnreserved=*/true);
    if (!wishes.container.empty())
        fields += "&container=" + UrlEncode(wishes.container, /*keepUnreserved=*/true);
    return fields;
}

}  // namespace

namespace {

// A wild value neither stops the queue for days nor sends it asking again at once.
std::optional<std::chrono::seconds> RetryAfterOf(const JsonDocument& json) {
    constexpr double kLongest = 3600;
    const double seconds = json.GetNumber("retry_after");
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values.
    if (!(seconds > 0)) return std::nullopt;
    // The cap comes before the conversion, so even infinity ends as 3600 seconds. Rounding up
    // keeps a wait of 0.2 seconds from becoming 0: it gives 1.
    return std::chrono::seconds(static_cast<long long>(std::ceil(std::min(seconds, kLongest))));
}

// The verdict with what `read` takes from the answer's body.
template <typename Data, typename Read>
TypedAnswer<Data> Typed(const ServiceAnswer& judged, Read read) {
    // Copies only the verdict part of the answer; the JSON document stays behind. The reader runs
    // whatever the verdict is, so it has to cope with a document that lacks its fields, and
    // callers must look at the verdict before they use the data.
    TypedAnswer<Data> typed;
    static_cast<AnswerVerdict&>(typed) = judged;
    typed.data = read(judged.json);
    return typed;
}

}  // namespace

// Tests from the outside in, and the first failure decides the status: no text, text that is no
// JSON, then a wrong code. Only the text before the first zero byte counts.
ServiceAnswer JudgeAnswer(std::string_view body, CodeRule rule) {
    ServiceAnswer answer;
    const std::string_view text = UpToFirstZero(body);
    if (text.empty()) {
        answer.status = AnswerStatus::Empty;
    } else if (!answer.json.Parse(text)) {
        answer.status = AnswerStatus::NotJson;
    } else if (!CodeIs(answer.json.GetNumber("code"), kSuccessCode, rule)) {
        answer.status = AnswerStatus::BadCode;
    } else {
        answer.status = AnswerStatus::Ok;
    }
    // Read for every status, so a successful answer can carry a message too.
    answer.message = answer.json.GetText("msg");
    // Presence and value are kept apart: a refusal with retry_after 0 sets namesRetryAfter but
    // leaves retryAfter empty, which differs from a refusal that does not mention the field.
    if (answer.status == AnswerStatus::BadCode && answer.json.Exists("retry_after")) {
        answer.namesRetryAfter = true;
        answer.retryAfter = RetryAfterOf(answer.json);
    }
    return answer;
}

bool IsUsableSubtitle(std::string_view body) {
    if (body.empty()) return false;
    JsonDocument json;
    // A body that fails to parse is the normal case here, since SRT is plain text and not JSON.
    if (!json.Parse(UpToFirstZero(body))) return true;
    return !CodeIs(json.GetNumber("code"), kSubtitleFailureCode, CodeRule::Tolerance);
}

// Keeps plain pointers to the client and the settings, so both must outlive this service and all
// copies made from it.
ParseService::ParseService(HttpClient& http, const Preferences& settings, ServiceIdentity identity)
    : http_(&http), settings_(&settings), identity_(std::move(identity)) {}

// The copy shares the client and the settings but has its endpoint pinned: a later change of the
// endpoint setting does not reach it, while a changed cookie still does.
ParseService ParseService::AtEndpoint(std::string endpoint) const {
    ParseService copy = *this;
    copy.fixedEndpoint_ = std::move(endpoint);
    return copy;
}

// The given token replaces the one the copy took over; the two are not combined.
ParseService ParseService::WithStop(std::stop_token stop) const {
    ParseService copy = *this;
    copy.stop_ = std::move(stop);
    return copy;
}

std::string ParseService::Endpoint() const {
    return fixedEndpoint_ ? *fixedEndpoint_ : settings_->CurrentEndpoint();
}

std::string ParseService::SeasonPageAddress(std::string_view seasonId) const {
    return identity_.siteUrl + "/bangumi/play/ss" + std::string(seasonId);
}

std::string ParseService::Cookie() const {
    return CookieHeaderFromSetting(settings_->CookieSetting());
}

// Returns the bare body without an HTTP status, so callers learn of a failure only by judging that
// body.
std::string ParseService::PostForm(const std::string& endpoint, std::string form,
                                   bool withAgent) const {
    HttpRequestOptions options;
    options.url = endpoint;
    options.method = 1;
    options.bodyText = std::move(form);
    if (withAgent) options.extraHeaders = "user-agent: " + identity_.userAgent;
    options.maxBodyBytes = kMaxServiceAnswerBytes;
    options.stop = stop_;
    options.timeoutSeconds = kServiceRequestSeconds;
    return http_->Request(options);
}

HttpRequestOptions ParseService::JsonRequest(const std::string& address) const {
    HttpRequestOptions options;
    options.url = address;
    options.maxBodyBytes = kMaxServiceAnswerBytes;
    options.stop = stop_;
    options.timeoutSeconds = kServiceRequestSeconds;
    return options;
}

std::string ParseService::GetJson(const std::string& address) const {
    return http_->Request(JsonRequest(address));
}

// A transfer failure is reported ahead of the verdict, because without a proper answer the body
// says nothing useful. Unlike in Typed, the reader runs only after the answer has been judged
// good.
template <typename T, typename Read>
Fetched<T> ParseService::FetchJsonWithReason(const std::string& address, Read read) const {
    const HttpResponse response = FetchExtra(JsonRequest(address));
    if (std::string why = TransferFailureText(response); !why.empty()) return {.why = why};
    const ServiceAnswer answer = JudgeAnswer(response.body);
    if (!answer.Ok()) return {.why = answer.FailureText()};
    return {.value = read(answer.json)};
}

// Overwrites the stop token and the time limits of the options it is given, so the 120 seconds set
// by JsonRequest shrink to the extras' total, 15 by default. Address, headers and body limit stay
// as the caller set them.
HttpResponse ParseService::FetchExtra(HttpRequestOptions options) const {
    options.stop = stop_;
    options.timeoutSeconds = extraLimits_.totalSeconds;
    options.lowSpeedBytesPerSecond = extraLimits_.lowSpeedBytesPerSecond;
    options.lowSpeedSeconds = extraLimits_.lowSpeedSeconds;
    return http_->Fetch(options);
}

// Every parse request ends with who asks and the user's cookie. The cookie goes unencoded and
// last, so a field of this client's own goes in front of it.
std::string ParseService::ClientFields(std::string_view extraField) const {
    return "&clientkey=" + identity_.clientKey + "&client=" + identity_.clientVersion +
           std::string(extraField) + "&cookie=" + Cookie();
}

TypedAnswer<WorkAnswer> ParseService::WorkAnswerOf(std::string_view body) const {
    // The lambda supplies the site address, because Typed hands its reader nothing but the
    // document.
    return Typed<WorkAnswer>(JudgeAnswer(body), [this](const JsonDocument& json) {
        return ReadWorkAnswer(json, identity_.siteUrl);
    });
}

TypedAnswer<WorkAnswer> ParseService::AutoListing(std::string_view link, int qn) const {
    std::string form = "do=auto&url=" + UrlEncode(link) + "&qn=" + std::to_string(qn) +
                       "&type=dash&get_video_url=0" + ClientFields();
    return WorkAnswerOf(PostForm(Endpoint(), std::move(form), true));
}

TypedAnswer<WorkAnswer> ParseService::AutoListingPage(std::string_view link, int qn,
                                                      long long listPage) const {
    // Page 1, and any number below it, goes out without the list_page field. Page 3 puts
    // "&list_page=3" in front of the cookie.
    if (listPage <= 1) return AutoListing(link, qn);
    std::string form = "do=auto&url=" + UrlEncode(link) + "&qn=" + std::to_string(qn) +
                       "&type=dash&get_video_url=0" +
                       ClientFields("&list_page=" + std::to_string(listPage));
    return WorkAnswerOf(PostForm(Endpoint(), std::move(form), true));
}

TypedAnswer<WorkAnswer> ParseService::AutoSeason(std::string_view url, int qn) const {
    // Differs from AutoListing's form by leaving out get_video_url=0, which is what makes the
    // stream data come along.
    std::string form = "do=auto&url=" + UrlEncode(url) + "&qn=" + std::to_string(qn) +
                       "&type=dash" + ClientFields();
    return WorkAnswerOf(PostForm(Endpoint(), std::move(form), true));
}

TypedAnswer<WorkAnswer> ParseService::AutoStreams(std::string_view link, int p, int qn, bool mirror,
                                                  const StreamWishes& wishes) const {
    std::string form = "do=auto&url=" + UrlEncode(link) + "&p=" + std::to_string(p) +
                       "&qn=" + std::to_string(qn) + "&type=dash" + WishFields(wishes) +
                       ClientFields() + (mirror ? "&mirror=1" : "&mirror=0");
    return WorkAnswerOf(PostForm(Endpoint(), std::move(form), true));
}

std::string ParseService::DirectStream(std::string_view seasonId, int p, int qn, DashStream stream,
                                       const StreamWishes& wishes) const {
    return DirectStreamAt(SeasonPageAddress(seasonId), p, qn, stream, wishes);
}

// Sends nothing itself. Endpoint and cookie are written into the address now, so an address kept
// for later goes on carrying the old ones. DirectStreamRefusal recognises these addresses by
// "?do=auto_url_direct&", so do must stay the first field with another one behind it.
std::string ParseService::DirectStreamAt(std::string_view pageAddress, int p, int qn,
                                         DashStream stream, const StreamWishes& wishes) const {
    return Endpoint() + "?do=auto_url_direct&url=" + std::string(pageAddress) +
           "&p=" + std::to_string(p) + "&qn=" + std::to_string(qn) +
           (stream == DashStream::Video ? "&type=dash&dash=video" : "&type=dash&dash=audio") +
           WishFields(wishes) + ClientFields();
}

TypedAnswer<std::vector<SubtitleEntry>> ParseService::SubtitleList(const EpisodeIds& ids) const {
    const std::string address = Endpoint() + "?do=get_subtitles&avid=" + ids.avid +
                                "&bvid=" + ids.bvid + "&cid=" + ids.cid + "&epid=" + ids.episodeId +
                                "&ssid=" + ids.seasonId;
    return Typed<std::vector<SubtitleEntry>>(
        JudgeAnswer(GetJson(address), CodeRule::IntegerPart),
        [](const JsonDocument& json) { return ReadSubtitles(json, "data"); });
}

std::string ParseService::SubtitleSrt(std::string_view subtitleUrl, std::string_view lan,
                                      bool traditionalToSimplified) const {
    std::string address =
        Endpoint() + "?do=subtitles2srt&url=" + UrlEncode(subtitleUrl, /*keepUnreserved=*/true);
    // Both conditions must hold: a subtitle in another language never asks for the conversion,
    // even when the user's wish is on.
    if (lan == "zh-Hant" && traditionalToSimplified) address += "&zht2zhs=1";
    return address;
}

std::optional<std::string> ParseService::FetchSubtitleSrt(const std::string& address) const {
    return FetchSubtitle(address).srt;
}

SubtitleFetch ParseService::FetchSubtitle(const std::string& address) const {
    HttpRequestOptions options;
    options.url = address;
    options.stop = stop_;
    options.timeoutSeconds = kServiceRequestSeconds;
    HttpResponse response = http_->Fetch(options);
    // Error and status are filled in before the checks, so each early return already carries its
    // reason and leaves srt empty.
    SubtitleFetch fetch{.error = response.error, .httpStatus = response.status};
    // An error page is no subtitle, whatever its body says.
    if (!response.Answered() || response.status >= 400) return fetch;
    if (!IsUsableSubtitle(response.body)) {
        JsonDocument json;
        // An unusable body is either empty or a JSON refusal; only the refusal has a message to
        // pass on.
        if (json.Parse(UpToFirstZero(response.body))) fetch.serviceMessage = json.GetText("msg");
        return fetch;
    }
    fetch.srt = std::move(response.body);
    return fetch;
}

std::string ParseService::MediaInfoAddress(const EpisodeIds& ids) const {
    // Ids are encoded so that a character such as "&" inside one cannot start a new field.
    auto field = [](std::string_view value) { return UrlEncode(value, /*keepUnreserved=*/true); };
    return Endpoint() + "?do=media_info&avid=" + field(ids.avid) + "&bvid=" + field(ids.bvid) +
           "&cid=" + field(ids.cid) + "&epid=" + field(ids.episodeId) +
           "&ssid=" + field(ids.seasonId);
}

std::string ParseService::DanmakuAddress(std::string_view cid) const {
    return Endpoint() + "?do=danmaku&cid=" + UrlEncode(cid, /*keepUnreserved=*/true);
}

std::optional<MediaDetails> ParseService::FetchMediaInfo(const std::string& address) const {
    // Drops the reason and keeps the value, which is empty after a failure.
    return FetchMediaInfoWithReason(address).value;
}

std::optional<std::vector<DanmakuComment>> ParseService::FetchDanmaku(
    const std::string& address) const {
    return FetchDanmakuWithReason(address).value;
}

std::optional<std::string> ParseService::FetchPicture(const std::string& url) const {
    return FetchPictureWithReason(url).value;
}

Fetched<MediaDetails> ParseService::FetchMediaInfoWithReason(const std::string& address) const {
    return FetchJsonWithReason<MediaDetails>(address, ReadMediaDetails);
}

Fetched<std::vector<DanmakuComment>> ParseService::FetchDanmakuWithReason(
    const std::string& address) const {
    return FetchJsonWithReason<std::vector<DanmakuComment>>(address, ReadDanmakuComments);
}

Fetched<std::string> ParseService::FetchPictureWithReason(const std::string& url) const {
    // The address comes out of an answer, so anything but a web address is turned down before a
    // request is made.
    if (!IsWebAddress(url)) return {.why = "地址无效"};
    HttpRequestOptions options;
    options.url = url;
    options.extraHeaders = "user-agent: " + identity_.userAgent;
    options.maxBodyBytes = kMaxPictureBytes;
    HttpResponse response = FetchExtra(options);
    if (std::string why = TransferFailureText(response); !why.empty()) return {.why = why};
    // The downloaded bytes decide whether this is a picture, so an error page delivered with a
    // success status is refused here.
    if (!PictureExtension(response.body)) return {.why = "不是 JPEG 或 PNG 图片"};
    return {.value = std::move(response.body)};
}

std::string ParseService::DirectStreamRefusal(const std::string& address) const {
    // Other addresses return before any request is sent.
    if (address.find("?do=auto_url_direct&") == std::string::npos) return {};
    HttpRequestOptions options = JsonRequest(address);
    // A redirect is the stream itself, not wanted here.
    options.noRedirect = true;
    options.maxBodyBytes = kMaxRefusalBytes;
    const HttpResponse response = http_->Fetch(options);
    // A redirect has a status below 400, so an address that works by now gives no reason, just
    // like a request that got no answer.
    if (!response.Answered() || response.status < 400) return {};
    JsonDocument json;
    if (!json.Parse(UpToFirstZero(response.body))) return {};
    return json.GetText("msg");
}

TypedAnswer<VersionInfo> ParseService::UpdateInfo() const {
    // Uses the built-in endpoint directly, so neither the endpoint setting nor AtEndpoint has an
    // effect here. The form carries no client fields and no cookie.
    return Typed<VersionInfo>(JudgeAnswer(PostForm(identity_.builtInEndpoint, "do=update", false)),
                              ReadVersionInfo);
}

}  // namespace ferrodot
