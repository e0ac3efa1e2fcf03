#pragma once

#include <string>

#include "site/site_api.h"
#include "site/site_requester.h"
#include "site/video_list.h"
#include "site/video_list_link.h"

namespace ferrodot::site {

// Asks the site for page `page` (from 1) of a list and reads it; a page beyond the list or
// beyond kMaxVideoListPages is empty and the last. Failures name the list: a private
// favourites folder or watch-later without a log-in says which cookie it needs.
SiteResult<VideoListPage> FetchVideoListPage(SiteRequester& requester, const VideoListLink& list,
                                             int page, const std::string& cookie);

}  // namespace ferrodot::site
