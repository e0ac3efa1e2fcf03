#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "site/browser_headers.h"
#include "site/site_api.h"

namespace ferrodot::site {

// Who the cookie logs in.
struct AccountInfo {
    bool loggedIn = false;
    std::string name;
    bool member = false;  // a paying member ("大会员")
};

// Who the body of a nav answer says is logged in; an error for an answer of another shape.
SiteResult<AccountInfo> ReadAccountAnswer(std::string_view body);

// Asks the site who `cookie` (a Cookie header) belongs to. An empty cookie is "not logged in"
// without a request. Never throws; a stop ends the request at once.
[[nodiscard]] SiteResult<AccountInfo> ReadAccountInfo(HttpClient& http,
                                                      const SiteEndpoints& endpoints,
                                                      const std::string& cookie,
                                                      const std::stop_token& stop = {},
                                                      long timeoutSeconds = kSiteTimeoutSeconds);

// "已登录：NAME（大会员）", "已登录：NAME" or "未登录".
std::string AccountStatusText(const AccountInfo& account);

}  // namespace ferrodot::site
