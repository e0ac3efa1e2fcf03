/*
 * Asks the site whom a cookie logs in, and turns the outcome into an account, an error or a line
 * of status text. ReadAccountInfo checks the cookie, sends the request and passes the body of a
 * successful response to ReadAccountAnswer, which judges it without any network. Being logged out
 * is a result, an AccountInfo with its defaults, and not an error; callers have to look at
 * `loggedIn`.
 */
#include "site/account_info.h"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "site/browser_headers.h"

namespace ferrodot::site {
namespace {

using nlohmann::json;

// The site's code for "this cookie logs nobody in".
constexpr long long kNotLoggedIn = -101;

SiteError Unreadable() {
    return SiteError{500, "读取登录信息失败：视频网站的回答无法识别"};
}

}  // namespace

SiteResult<AccountInfo> ReadAccountAnswer(std::string_view body) {
    // With exceptions turned off, a body that does not parse gives a discarded value, which is no
    // object and so ends in the error below.
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object()) return Unreadable();
    const auto code = answer.find("code");
    if (code == answer.end() || !code->is_number_integer()) return Unreadable();
    // Has to come before the general test for non-zero codes, which would report a logged-out
    // cookie as a failure.
    if (code->get<long long>() == kNotLoggedIn) return AccountInfo{};
    if (code->get<long long>() != 0) {
        const auto message = answer.find("message");
        // A failure never carries the success code, nor a code cut down to it.
        const long long siteCode = code->get<long long>();
        // A code of 4294967496 (2^32 + 200) would shrink to 200 in 32 bits, so it becomes 500; one
        // that fits, such as -412, is passed on unchanged.
        const bool fits = siteCode >= INT32_MIN && siteCode <= INT32_MAX && siteCode != 200;
        return SiteError{fits ? static_cast<int>(siteCode) : 500,
                         "读取登录信息失败：" + (message != answer.end() && message->is_string()
                                                     ? message->get<std::string>()
                                                     : std::string("未知错误"))};
    }
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return Unreadable();
    const auto isLogin = data->find("isLogin");
    if (isLogin == data->end() || !isLogin->is_boolean()) return Unreadable();
    AccountInfo account;
    if (!isLogin->get<bool>()) return account;
    const auto name = data->find("uname");
    // A logged-in answer must have a name, but a missing or odd `vipStatus` below only means "no
    // member".
    if (name == data->end() || !name->is_string()) return Unreadable();
    account.loggedIn = true;
    account.name = name->get<std::string>();
    const auto vip = data->find("vipStatus");
    account.member = vip != data->end() && vip->is_number_integer() && vip->get<long long>() == 1;
    return account;
}

SiteResult<AccountInfo> ReadAccountInfo(HttpClient& http, const SiteEndpoints& endpoints,
                                        const std::string& cookie, const std::stop_token& stop,
                                        long timeoutSeconds) {
    if (cookie.empty()) return AccountInfo{};
    // A line break in the cookie would add header lines of its own.
    if (cookie.find_first_of("\r\n") != std::string::npos)
        return SiteError{400, "读取登录信息失败：Cookie无效"};
    HttpRequestOptions options;
    options.url = endpoints.api + "/x/web-interface/nav";
    // BrowserHeaders ends without a line break, so the cookie line brings its own in front.
    options.extraHeaders = BrowserHeaders(endpoints) + "\r\nCookie: " + cookie;
    options.timeoutSeconds = timeoutSeconds;
    options.acceptCompressed = true;
    options.stop = stop;
    const HttpResponse response = http.Fetch(options);
    if (!response.Ok()) {
        // The error code is 500 in both cases; the HTTP status appears only in the text.
        return SiteError{500, response.Answered()
                                  ? "读取登录信息失败：HTTP " + std::to_string(response.status)
                                  : "读取登录信息失败：无法连接视频网站"};
    }

    return ReadAccountAnswer(response.body);
}

std::string AccountStatusText(const AccountInfo& account) {
    if (!account.loggedIn) return "未登录";
    return "已登录：" + account.name + (account.member ? "（大会员）" : "");
}

}  // namespace ferrodot::site
