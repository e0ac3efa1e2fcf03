#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <semaphore>
#include <string>

#include "app/clock.h"
#include "net/http_client.h"
#include "site/back_off.h"
#include "site/site_api.h"
#include "site/site_json.h"
#include "site/wbi_signer.h"

namespace ferrodot::site {

// How requests to the site go out.
struct SiteRequestLimits {
    long timeoutSeconds = 15;
    std::size_t maxBodyBytes = 8u << 20;
    std::chrono::milliseconds retryPause{300};
    std::chrono::minutes wbiKeyLifetime{60};
};

// The site's request manners, shared by every call of one client: a browser agent and the
// site's Referer, the caller's cookie (with buvid3/buvid4 added when it has none), signed
// queries, at most four requests at a time, one retry after a pause when the risk control
// holds a request back. The cookie never reaches an error text.
class SiteRequester {
  public:
    SiteRequester(HttpClient& http, SiteEndpoints endpoints, const std::string& userAgent,
                  const Clock& clock, BackOff& backOff, const std::atomic<bool>* cancel,
                  SiteRequestLimits limits = {});

    // GET api + `path` + "?" + query; the answer's `payloadKey` member ("data" or "result")
    // when its code is 0.
    SiteResult<Json> GetJson(const std::string& path, const QueryParams& params,
                             const std::string& cookie, bool signedQuery,
                             const char* payloadKey = "data");

    // One GET of `url` without following redirects, with the agent and Referer but no cookie.
    HttpResponse GetRaw(const std::string& url);

    const SiteEndpoints& Endpoints() const { return endpoints_; }
    const SiteRequestLimits& Limits() const { return limits_; }

  private:
    HttpResponse Fetch(const std::string& url, const std::string& cookie);
    std::string CookieWithBrowserIds(const std::string& cookie);
    SiteResult<std::string> MixinKey(const std::string& cookie, bool refresh);
    SiteResult<Json> GetJsonOnce(const std::string& path, const QueryParams& params,
                                 const std::string& cookie, bool signedQuery,
                                 const char* payloadKey, bool refreshKeys, long long* siteCode);

    HttpClient& http_;
    const SiteEndpoints endpoints_;
    const std::string userAgent_;
    const Clock& clock_;
    BackOff& backOff_;
    const std::atomic<bool>* cancel_;
    const SiteRequestLimits limits_;
    std::counting_semaphore<4> slots_{4};

    std::mutex browserIdsMutex_;
    std::string browserIds_;  // "buvid3=…; buvid4=…" once fetched
    std::chrono::system_clock::time_point browserIdsFailed_{};  // asked again a minute later

    std::mutex keyMutex_;
    std::string mixinKey_;
    std::chrono::system_clock::time_point keyFetched_{};
};

}  // namespace ferrodot::site
