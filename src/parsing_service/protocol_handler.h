#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "app/answer_limits.h"
#include "app/clock.h"
#include "os/memory_return.h"
#include "parsing_service/expiring_cache.h"
#include "parsing_service/idle_memory_return.h"
#include "parsing_service/service_reply.h"
#include "parsing_service/service_request.h"
#include "site/site_api.h"

namespace ferrodot::parsing {

struct ProtocolOptions {
    std::string programVersion = "6.4";  // new_ver when the client does not name its own
    std::chrono::seconds cacheLifetime{60};
    // What the kept listings and stream choices may take; a season of many thousand episodes
    // takes megabytes per cookie.
    std::size_t listingCacheBytes = 64u << 20;
    std::size_t streamCacheBytes = 8u << 20;
    // What a client is asked to wait when the site's risk control keeps holding requests back.
    std::chrono::seconds riskCoolDown{60};
    std::string siteUrl = "https://www.bilibili.com";  // in the addresses of listed videos
    // A larger answer is replaced by an error that says so: a client would not read it.
    std::size_t maxAnswerBytes = kMaxServiceAnswerBytes;
    // Hands memory that large answers left free back to the system, once none is being built.
    std::function<void()> returnFreedMemory = ReturnFreedMemory;
};

// The parsing-service protocol over the video site: request fields in, the answer out. No
// sockets; safe from many threads. Listings, stream choices and pages of lists are kept for a
// short time per link and cookie.
class ProtocolHandler {
  public:
    ProtocolHandler(site::SiteApi& site, const Clock& clock, ProtocolOptions options = {});

    // Every request gets an answer with a `code`, of at most `maxAnswerBytes`; nothing thrown
    // escapes.
    ServiceReply Handle(const ServiceRequest& request);
    // What the kept answers take, as counted against the limits.
    std::size_t CachedBytes() const {
        return listings_.Bytes() + streams_.Bytes() + listPages_.Bytes();
    }

  private:
    ServiceReply SafeDispatch(const ServiceRequest& request);
    ServiceReply Dispatch(const ServiceRequest& request);
    ServiceReply Auto(const ServiceRequest& request);
    ServiceReply DirectStream(const ServiceRequest& request);
    ServiceReply SubtitleList(const ServiceRequest& request);
    ServiceReply SubtitleSrt(const ServiceRequest& request);
    ServiceReply MediaInfo(const ServiceRequest& request);
    ServiceReply Danmaku(const ServiceRequest& request);
    ServiceReply Update(const ServiceRequest& request) const;
    ServiceReply VideoList(const site::VideoListLink& list, const ServiceRequest& request,
                           bool direct);

    site::SiteResult<site::Listing> Listing(const std::string& link, const std::string& cookie);
    site::SiteResult<site::StreamChoice> Streams(const std::string& link,
                                                 const site::Listing& listing, int part, int qn,
                                                 bool mirror, const std::string& cookie,
                                                 const site::StreamPreference& preference);
    site::SiteResult<site::VideoListPage> ListPage(const site::VideoListLink& list, int page,
                                                   const std::string& cookie);

    ServiceReply SiteErrorReply(const site::SiteError& error, int httpStatus = 200) const;

    site::SiteApi& site_;
    ProtocolOptions options_;
    IdleMemoryReturn memory_;
    ExpiringCache<site::Listing> listings_;
    ExpiringCache<site::StreamChoice> streams_;
    ExpiringCache<site::VideoListPage> listPages_;
};

}  // namespace ferrodot::parsing
