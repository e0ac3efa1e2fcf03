#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "site/browser_headers.h"
#include "site/site_api.h"

namespace ferrodot::site {

// The longest log-in address taken from the site: far above the real ones (about a hundred
// bytes), well below what a QR code can hold.
inline constexpr std::size_t kMaxQrAddressBytes = 1024;

// A log-in code: the address to show as a QR code and the key to poll it with.
struct QrCode {
    std::string url;
    std::string key;
};

enum class QrLoginState { NotScanned, ScannedNotConfirmed, Expired, Success, Failed };

struct [[nodiscard]] QrPollResult {
    QrLoginState state = QrLoginState::Failed;
    std::string cookie;   // Success: "SESSDATA=…; bili_jct=…; DedeUserID=…; …"
    std::string message;  // Failed: why, for the user; never holds a cookie
};

// Log-in by scanning a code with the site's phone app. Synchronous, never throws; a stop ends a
// request at once (the result is then Failed / an error).
class QrLoginClient {
  public:
    QrLoginClient(HttpClient& http, SiteEndpoints endpoints,
                  long timeoutSeconds = kSiteTimeoutSeconds);

    SiteResult<QrCode> Generate(const std::stop_token& stop = {}) const;
    QrPollResult Poll(const std::string& key, const std::stop_token& stop = {}) const;

  private:
    HttpResponse Get(const std::string& url, const std::stop_token& stop) const;

    HttpClient& http_;
    SiteEndpoints endpoints_;
    long timeoutSeconds_;
};

// The code of a generate answer body; an error for anything but a code with a sane address and
// a key that can travel in a query.
SiteResult<QrCode> ReadQrCode(std::string_view body);

// The state a poll answer body tells; `headerBlock` (its header lines) carries the log-in
// cookies of a success.
QrPollResult ReadQrPoll(std::string_view body, std::string_view headerBlock);

// The log-in cookies as one Cookie header, in the order SESSDATA, bili_jct, DedeUserID,
// DedeUserID__ckMd5, sid (those present), taken from the Set-Cookie lines of `headerBlock`, or
// from the query of `successUrl` when the lines lack SESSDATA. "" when neither has SESSDATA.
std::string LoginCookieHeader(std::string_view headerBlock, std::string_view successUrl);

}  // namespace ferrodot::site
