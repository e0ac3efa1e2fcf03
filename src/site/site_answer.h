#pragma once

#include <string_view>

#include "site/site_api.h"
#include "site/site_json.h"

namespace ferrodot::site {

// The payload of one API answer body: its `payloadKey` member ("data" or "result") when the
// answer's code is 0. Otherwise the error the site's code and message make (`siteCode` gets
// that code, 0 when there is none), or an unreadable or incomplete answer. A stream answer that
// only asks for a verification counts as the risk control's -352.
SiteResult<Json> ReadSiteAnswer(std::string_view body, const char* payloadKey, long long* siteCode);

}  // namespace ferrodot::site
