#include "site/qr_login.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#include "net/http_cookies.h"
#include "site/browser_headers.h"

namespace ferrodot::site {
namespace {

using nlohmann::json;

// The passport's answers are a few hundred bytes.
constexpr std::size_t kMaxPassportAnswerBytes = std::size_t{64} * 1024;

constexpr std::array<std::string_view, 5> kLoginCookies = {"SESSDATA", "bili_jct", "DedeUserID",
                                                           "DedeUserID__ckMd5", "sid"};

// A value that can stand in a Cookie header as it is.
bool IsCookieValue(std::string_view value) {
    if (value.empty()) return false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == ';' || c == '"' || c == '\\') return false;
    }
    return true;
}

// The value of `name` in "a=1; b=2" or "a=1&b=2"; "" when absent.
std::string_view ValueIn(std::string_view items, std::string_view separator,
                         std::string_view name) {
    std::size_t start = 0;
    while (start <= items.size()) {
        std::size_t end = items.find(separator, start);
        if (end == std::string_view::npos) end = items.size();
        std::string_view item = items.substr(start, end - start);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const std::size_t equals = item.find('=');
        if (equals != std::string_view::npos && item.substr(0, equals) == name)
            return item.substr(equals + 1);
        start = end + separator.size();
    }
    return {};
}

std::string HeaderFrom(std::string_view items, std::string_view separator) {
    std::string header;
    for (const std::string_view name : kLoginCookies) {
        const std::string_view value = ValueIn(items, separator, name);
        if (!IsCookieValue(value)) continue;
        if (!header.empty()) header += "; ";
        header.append(name).append("=").append(value);
    }
    return header;
}

// The body as a JSON object whose "code" is 0, with an object "data"; nothing otherwise.
// `why` receives the site's message or what was wrong.
const json* DataOf(const json& answer, std::string& why) {
    if (!answer.is_object()) {
        why = "视频网站的回答无法识别";
        return nullptr;
    }
    const auto code = answer.find("code");
    if (code == answer.end() || !code->is_number_integer() || code->get<long long>() != 0) {
        const auto message = answer.find("message");
        why = message != answer.end() && message->is_string() ? message->get<std::string>()
                                                              : "视频网站的回答无法识别";
        return nullptr;
    }
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) {
        why = "视频网站的回答无法识别";
        return nullptr;
    }
    return &*data;
}

std::string StringField(const json& object, const char* name) {
    const auto field = object.find(name);
    return field != object.end() && field->is_string() ? field->get<std::string>() : "";
}

std::string TransferFailure(const HttpResponse& response) {
    if (response.error == HttpError::Cancelled) return "已取消";
    if (response.error == HttpError::TooLarge) return "视频网站的回答无法识别";
    if (response.Answered()) return "视频网站返回HTTP " + std::to_string(response.status);
    return "无法连接视频网站";
}

}  // namespace

std::string LoginCookieHeader(std::string_view headerBlock, std::string_view successUrl) {
    std::string fromLines = HeaderFrom(ResponseCookies(headerBlock), "; ");
    if (fromLines.starts_with("SESSDATA=")) return fromLines;
    const std::size_t query = successUrl.find('?');
    if (query == std::string_view::npos) return "";
    std::string_view parameters = successUrl.substr(query + 1);
    parameters = parameters.substr(0, parameters.find('#'));
    const std::string fromUrl = HeaderFrom(parameters, "&");
    return fromUrl.starts_with("SESSDATA=") ? fromUrl : "";
}

QrLoginClient::QrLoginClient(HttpClient& http, SiteEndpoints endpoints, long timeoutSeconds)
    : http_(http), endpoints_(std::move(endpoints)), timeoutSeconds_(timeoutSeconds) {}

HttpResponse QrLoginClient::Get(const std::string& url, const std::stop_token& stop) const {
    HttpRequestOptions options;
    options.url = url;
    options.extraHeaders = BrowserHeaders(endpoints_);
    options.timeoutSeconds = timeoutSeconds_;
    options.acceptCompressed = true;
    options.stop = stop;
    options.maxBodyBytes = kMaxPassportAnswerBytes;
    return http_.Fetch(options);
}

SiteResult<QrCode> ReadQrCode(std::string_view body) {
    const json answer = json::parse(body, nullptr, false);
    std::string why;
    const json* data = DataOf(answer, why);
    if (data == nullptr) return SiteError{500, "获取二维码失败：" + why};
    QrCode code{StringField(*data, "url"), StringField(*data, "qrcode_key")};
    if (code.url.empty() || code.url.size() > kMaxQrAddressBytes || code.key.empty() ||
        !IsCookieValue(code.key))
        return SiteError{500, "获取二维码失败：视频网站的回答无法识别"};
    return code;
}

QrPollResult ReadQrPoll(std::string_view body, std::string_view headerBlock) {
    QrPollResult result;
    const json answer = json::parse(body, nullptr, false);
    std::string why;
    const json* data = DataOf(answer, why);
    if (data == nullptr) {
        result.message = "登录失败：" + why;
        return result;
    }
    const auto code = data->find("code");
    if (code == data->end() || !code->is_number_integer()) {
        result.message = "登录失败：视频网站的回答无法识别";
        return result;
    }
    switch (code->get<long long>()) {
        case 86101:
            result.state = QrLoginState::NotScanned;
            return result;
        case 86090:
            result.state = QrLoginState::ScannedNotConfirmed;
            return result;
        case 86038:
            result.state = QrLoginState::Expired;
            return result;
        case 0:
            result.cookie = LoginCookieHeader(headerBlock, StringField(*data, "url"));
            if (result.cookie.empty()) {
                result.message = "登录失败：视频网站没有给出登录Cookie";
                return result;
            }
            result.state = QrLoginState::Success;
            return result;
        default:
            const std::string message = StringField(*data, "message");
            result.message = "登录失败：" + (message.empty() ? "未知状态" : message);
            return result;
    }
}

SiteResult<QrCode> QrLoginClient::Generate(const std::stop_token& stop) const {
    const HttpResponse response =
        Get(endpoints_.passport + "/x/passport-login/web/qrcode/generate", stop);
    if (!response.Ok()) return SiteError{500, "获取二维码失败：" + TransferFailure(response)};
    return ReadQrCode(response.body);
}

QrPollResult QrLoginClient::Poll(const std::string& key, const std::stop_token& stop) const {
    QrPollResult result;
    // A key that is not one the site gave cannot change what is asked.
    if (!IsCookieValue(key)) {
        result.message = "登录失败：二维码无效";
        return result;
    }
    const HttpResponse response =
        Get(endpoints_.passport + "/x/passport-login/web/qrcode/poll?qrcode_key=" + key, stop);
    if (!response.Ok()) {
        result.message = "登录失败：" + TransferFailure(response);
        return result;
    }
    return ReadQrPoll(response.body, response.headers);
}

}  // namespace ferrodot::site
