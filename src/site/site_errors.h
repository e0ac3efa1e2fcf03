#pragma once

#include <string_view>

#include "net/http_client.h"
#include "site/site_api.h"

namespace ferrodot::site {

// The site's codes that mean a request was held back by its risk control (also given for an
// HTTP 412 or 429 and for a stream answer that only asks for a verification).
bool IsRiskControlCode(long long code);

// A failure the site reported with its own code (not 0) and message.
SiteError ErrorFromSiteCode(long long code, std::string_view siteMessage);

// A transfer that gave no usable answer: no connection, a time-out, a TLS failure, an HTTP
// error status, an oversized body. nullopt-like use: call only when !response.Ok().
SiteError ErrorFromTransfer(const HttpResponse& response);

// The answer's code was 0 but what should come with it did not.
SiteError IncompleteAnswer();
// The answer was not JSON, nested too deep or was otherwise unreadable.
SiteError UnreadableAnswer();
// A link that names nothing on the site.
SiteError UnknownLink();

}  // namespace ferrodot::site
