#pragma once

#include "site/site_api.h"
#include "site/site_json.h"
#include "site/video_list.h"

namespace ferrodot::site {

// Videos per page as the list requests ask for them.
inline constexpr int kFavouritesPageSize = 20;  // the site serves no more
inline constexpr int kListPageSize = 30;

// The `data` of one page of each list answer. A page without a single readable entry is the
// last, whatever the answer says, so a list that claims more forever still ends.
SiteResult<VideoListPage> ReadFavouritesPage(const Json& data);
SiteResult<VideoListPage> ReadUploadsPage(const Json& data);
SiteResult<VideoListPage> ReadCollectionPage(const Json& data);
SiteResult<VideoListPage> ReadSeriesPage(const Json& data);
// The watch-later list comes whole in one answer.
SiteResult<VideoListPage> ReadWatchLater(const Json& data);

}  // namespace ferrodot::site
