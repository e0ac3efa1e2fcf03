#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "app/clock.h"
#include "net/http_client.h"
#include "site/back_off.h"
#include "site/browser_headers.h"
#include "site/chinese_converter.h"
#include "site/request_pacer.h"
#include "site/site_api.h"
#include "site/site_link.h"
#include "site/site_requester.h"

namespace ferrodot::site {

// The site's web API over HTTP. A stop of `stop` ends every transfer at once.
class SiteClient final : public SiteApi {
  public:
    SiteClient(HttpClient& http, SiteEndpoints endpoints, const std::string& userAgent,
               const Clock& clock, BackOff& backOff, std::stop_token stop = {},
               SiteRequestLimits limits = {});

    SiteResult<Listing> ListLink(std::string_view link, const std::string& cookie) override;
    SiteResult<StreamChoice> Streams(const Listing& listing, int part, int qn, bool wantMirror,
                                     const std::string& cookie,
                                     const StreamPreference& preference = {}) override;
    SiteResult<std::vector<SubtitleTrack>> Subtitles(const EpisodeRef& episode,
                                                     const std::string& cookie) override;
    SiteResult<std::string> SubtitleSrt(std::string_view subtitleUrl, bool toSimplified) override;
    SiteResult<MediaInfo> Media(const EpisodeRef& episode, const std::string& cookie) override;
    SiteResult<std::vector<DanmakuComment>> Danmaku(std::string_view cid) override;
    SiteResult<VideoListPage> ListVideos(const VideoListLink& list, int page,
                                         const std::string& cookie) override;

  private:
    SiteResult<Listing> ListSiteLink(const SiteLink& link, const std::string& cookie);
    SiteResult<SiteLink> FollowShortLink(const SiteLink& link);
    SiteResult<Listing> ListVideo(const SiteLink& link, const std::string& cookie);
    SiteResult<Listing> ListSeason(const QueryParams& which, std::int64_t episodeId,
                                   const std::string& cookie);
    SiteResult<StreamChoice> DashStreams(const Listing& listing, const ListingEntry& entry, int qn,
                                         const std::string& cookie, int* chosenId,
                                         const StreamPreference& preference);
    std::optional<std::string> Mirror(const ListingEntry& entry, int qn, int chosenId,
                                      const std::string& cookie);
    void ListParts(VideoListPage& page, const std::string& cookie);
    SiteResult<std::vector<SubtitleTrack>> SubtitleList(const QueryParams& ids,
                                                        const std::string& cookie);

    SiteRequester requester_;
    ChineseConverter converter_;
    RequestPacer listPacer_;  // the pages of lists
};

}  // namespace ferrodot::site
