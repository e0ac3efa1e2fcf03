// The answer body of one page of a list (favourites, uploads, a collection, a series, the
// watch-later list) as the site client reads it.
#include "fuzz_support.h"
#include "site/bv_id.h"
#include "site/video_list_reader.h"
#include "site_check.h"

namespace {

using namespace ferrodot;

void CheckPage(const site::SiteResult<site::VideoListPage>& result) {
    if (!fuzz::CheckedOk(result)) return;
    const site::VideoListPage& page = result.Value();
    FUZZ_CHECK(fuzz::IsUtf8(page.title));
    FUZZ_CHECK(page.total >= 0 && page.skipped >= 0);
    // A page that brought nothing is the last.
    if (page.items.empty() && page.skipped == 0) FUZZ_CHECK(!page.hasMore);
    for (const site::VideoListItem& item : page.items) {
        FUZZ_CHECK(item.avid > 0 && item.parts >= 0);
        FUZZ_CHECK(site::BvToAv(item.bvid) == item.avid);
        FUZZ_CHECK(fuzz::IsUtf8(item.title));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto payload = fuzz::SitePayload(fuzz::AsText(data, size), "data");
    if (!payload) return 0;
    CheckPage(site::ReadFavouritesPage(*payload));
    CheckPage(site::ReadUploadsPage(*payload));
    CheckPage(site::ReadCollectionPage(*payload));
    CheckPage(site::ReadSeriesPage(*payload));
    CheckPage(site::ReadWatchLater(*payload));
    return 0;
}
