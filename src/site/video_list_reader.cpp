#include "site/video_list_reader.h"

#include <algorithm>
#include <optional>

#include "site/bv_id.h"
#include "site/site_errors.h"

namespace ferrodot::site {
namespace {

constexpr std::string_view kGoneTitle = "已失效视频";
constexpr int kVideoType = 2;
constexpr std::int64_t kGoneAttribute = 1;

bool TrueMember(const Json* object, std::string_view key) {
    const Json* value = Member(object, key);
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    return value->is_number_integer() && value->get<std::int64_t>() != 0;
}

int PartsOf(const Json& entry, std::string_view key) {
    const auto parts = IntMember(&entry, key);
    return parts && *parts > 0 && *parts <= 100000 ? static_cast<int>(*parts) : 0;
}

// The video an entry names, with either id completed from the other; nullopt for an entry that
// names none or that the site marks as gone.
std::optional<VideoListItem> ItemOf(const Json& entry, std::string_view aidKey,
                                    std::string_view partsKey) {
    VideoListItem item;
    item.title = TextMember(&entry, "title");
    if (item.title == kGoneTitle) return std::nullopt;
    const auto aid = IdMember(&entry, aidKey);
    const std::string bvid = TextMember(&entry, "bvid");
    const auto fromBvid = BvToAv(bvid);
    if (fromBvid) {
        item.avid = *fromBvid;
        item.bvid = bvid;
    } else if (aid && *aid > 0) {
        item.avid = *aid;
        item.bvid = AvToBv(*aid);
    }
    if (item.avid <= 0 || item.bvid.empty()) return std::nullopt;
    if (!partsKey.empty()) item.parts = PartsOf(entry, partsKey);
    return item;
}

// Reads the entries of `array`; `keep` says whether an entry is a video that is still there.
template <class Keep>
void ReadItems(const Json* array, std::string_view aidKey, std::string_view partsKey,
               VideoListPage& page, Keep keep) {
    if (array == nullptr) return;
    for (const Json& entry : *array) {
        std::optional<VideoListItem> item;
        if (keep(entry)) item = ItemOf(entry, aidKey, partsKey);
        if (item) {
            page.items.push_back(std::move(*item));
        } else {
            ++page.skipped;
        }
    }
}

bool AnyVideo(const Json&) {
    return true;
}

// Whether pages up to `number` of `size` entries leave entries of `total` unread.
bool MoreAfter(std::optional<std::int64_t> number, std::optional<std::int64_t> size,
               std::optional<std::int64_t> total) {
    if (!number || !size || !total || *number < 1 || *size < 1) return false;
    return *number < *total / *size + (*total % *size != 0 ? 1 : 0);
}

std::int64_t NonNegative(std::optional<std::int64_t> value) {
    return value ? std::max<std::int64_t>(0, *value) : 0;
}

// A page that brought nothing ends the list: a further page would bring nothing either.
VideoListPage Ended(VideoListPage page) {
    if (page.items.empty() && page.skipped == 0) page.hasMore = false;
    return page;
}

}  // namespace

SiteResult<VideoListPage> ReadFavouritesPage(const Json& data) {
    if (!data.is_object()) return IncompleteAnswer();
    VideoListPage page;
    const Json* info = Member(data, "info");
    page.title = TextMember(info, "title");
    page.total = NonNegative(IntMember(info, "media_count"));
    ReadItems(ArrayMember(&data, "medias"), "id", "page", page, [](const Json& media) {
        const auto type = IntMember(&media, "type");
        const auto attr = IntMember(&media, "attr");
        return type && *type == kVideoType && !(attr && (*attr & kGoneAttribute) != 0);
    });
    page.hasMore = TrueMember(&data, "has_more");
    return Ended(std::move(page));
}

SiteResult<VideoListPage> ReadUploadsPage(const Json& data) {
    const Json* list = Member(data, "list");
    const Json* vlist = ArrayMember(list, "vlist");
    const Json* paging = Member(data, "page");
    if (paging == nullptr) return IncompleteAnswer();
    VideoListPage page;
    ReadItems(vlist, "aid", "", page, AnyVideo);
    if (vlist != nullptr && !vlist->empty()) page.title = TextMember(&vlist->front(), "author");
    const auto count = IntMember(paging, "count");
    page.total = NonNegative(count);
    page.hasMore = MoreAfter(IntMember(paging, "pn"), IntMember(paging, "ps"), count);
    return Ended(std::move(page));
}

SiteResult<VideoListPage> ReadCollectionPage(const Json& data) {
    const Json* meta = Member(data, "meta");
    const Json* paging = Member(data, "page");
    if (paging == nullptr) return IncompleteAnswer();
    VideoListPage page;
    page.title = TextMember(meta, "name");
    ReadItems(ArrayMember(&data, "archives"), "aid", "", page, AnyVideo);
    const auto total = IntMember(paging, "total");
    page.total = NonNegative(total ? total : IntMember(meta, "total"));
    page.hasMore = MoreAfter(IntMember(paging, "page_num"), IntMember(paging, "page_size"), total);
    return Ended(std::move(page));
}

SiteResult<VideoListPage> ReadSeriesPage(const Json& data) {
    const Json* paging = Member(data, "page");
    if (paging == nullptr) return IncompleteAnswer();
    VideoListPage page;
    ReadItems(ArrayMember(&data, "archives"), "aid", "", page, AnyVideo);
    const auto total = IntMember(paging, "total");
    page.total = NonNegative(total);
    page.hasMore = MoreAfter(IntMember(paging, "num"), IntMember(paging, "size"), total);
    return Ended(std::move(page));
}

SiteResult<VideoListPage> ReadWatchLater(const Json& data) {
    if (!data.is_object()) return IncompleteAnswer();
    VideoListPage page;
    page.title = "稍后再看";
    const Json* list = ArrayMember(&data, "list");
    ReadItems(list, "aid", "videos", page, AnyVideo);
    page.total = static_cast<std::int64_t>(page.items.size());
    return page;
}

}  // namespace ferrodot::site
