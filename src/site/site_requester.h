#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <string>

#include "app/clock.h"
#include "net/http_client.h"
#include "site/back_off.h"
#include "site/page_fingerprint.h"
#include "site/site_api.h"
#include "site/site_json.h"
#include "site/wbi_signer.h"
#include "site/web_ticket.h"

namespace ferrodot::site {

// How requests to the site go out.
struct SiteRequestLimits {
    long timeoutSeconds = 15;
    std::size_t maxBodyBytes = 8u << 20;
    // A request the risk control held back is tried again after this pause, doubling up to the
    // longest pause, each with up to a quarter more at random, at most `riskRetries` times.
    std::chrono::milliseconds retryPause{500};
    std::chrono::milliseconds longestRetryPause{4000};
    int riskRetries = 4;
    std::chrono::minutes wbiKeyLifetime{60};
    std::chrono::hours ticketLifetime{24};
};

// Whether a cookie text carries a log-in (SESSDATA).
bool HasLogInCookie(const std::string& cookie);

// The site's request manners, shared by every call of one client: a browser agent with the
// site's Referer and Origin, compressed answers, the caller's cookie (with buvid3/buvid4 and the
// web ticket added when it has none), signed queries with the page's fingerprint fields, at
// most four requests at a time, and growing pauses while the risk control holds requests back.
// The cookie never reaches an error text.
class SiteRequester {
  public:
    SiteRequester(HttpClient& http, SiteEndpoints endpoints, const std::string& userAgent,
                  const Clock& clock, BackOff& backOff, std::stop_token stop,
                  SiteRequestLimits limits = {});

    // GET api + `path` + "?" + query; the answer's `payloadKey` member ("data" or "result")
    // when its code is 0. A signed query carries the page fingerprint fields.
    SiteResult<Json> GetJson(const std::string& path, const QueryParams& params,
                             const std::string& cookie, bool signedQuery,
                             const char* payloadKey = "data");

    // One GET of `url` without following redirects, with the agent and Referer but no cookie.
    HttpResponse GetRaw(const std::string& url);

    const SiteEndpoints& Endpoints() const { return endpoints_; }
    const SiteRequestLimits& Limits() const { return limits_; }

  private:
    HttpResponse Fetch(const std::string& url, const std::string& cookie, int method = 0);
    std::string CookieFor(const std::string& cookie);
    std::string BrowserIds();
    std::string Ticket(const std::string& cookie, const std::string& browserIds);
    // After the site refused the headers (HTTP 431) or held a request back (-352): the ids are
    // asked for anew, and the ticket too unless it was renewed after a block today already.
    void DropAddedCookies(bool headersRefused);
    SiteResult<std::string> MixinKey(const std::string& cookie, bool refresh);
    SiteResult<Json> GetJsonOnce(const std::string& path, const QueryParams& params,
                                 const std::string& cookie, bool signedQuery,
                                 const char* payloadKey, bool refreshKeys, long long* siteCode,
                                 bool* headersTooLarge);
    std::chrono::milliseconds RetryPause(int retry);

    HttpClient& http_;
    const SiteEndpoints endpoints_;
    const std::string userAgent_;
    const Clock& clock_;
    BackOff& backOff_;
    const std::stop_token stop_;
    const SiteRequestLimits limits_;
    const PageFingerprint fingerprint_;
    // At most four requests at once; a mutex and a condition variable, since the standard
    // semaphore can sleep forever on a target without futexes.
    struct RequestSlots {
        std::mutex mutex;
        std::condition_variable freed;
        int free = 4;
    };
    RequestSlots slots_;

    std::mutex randomMutex_;
    std::mt19937 random_;

    std::mutex browserIdsMutex_;
    std::string browserIds_;  // "buvid3=…; buvid4=…" once fetched
    std::chrono::system_clock::time_point browserIdsFailed_{};  // asked again a minute later

    std::mutex ticketMutex_;
    std::optional<WebTicket> ticket_;
    std::chrono::system_clock::time_point ticketAsked_{};  // once a day, fetched or not
    bool ticketRenewedAfterBlock_ = false;                 // one more ask after a -352 or 431
    bool ticketDue_ = true;

    std::mutex keyMutex_;
    std::string mixinKey_;
    std::chrono::system_clock::time_point keyFetched_{};
};

}  // namespace ferrodot::site
