/*
 * Reads one page of a video list from the service's JSON and turns it into rows. ReadListPage
 * checks the key and the addresses and bounds the numbers before it takes them over; without a
 * type and a valid key it returns an empty page. ListPageRows then numbers the videos from the
 * number its caller gives, so that the pages of one list count on.
 */
#include "service_client/list_page.h"

#include <algorithm>

#include "net/ascii_text.h"
#include "service_client/answer_fields.h"
#include "service_client/listing_layout.h"

namespace ferrodot {
namespace {

constexpr std::size_t kMaxKeyBytes = 64;
constexpr std::size_t kMaxAddressBytes = 2048;

bool IsListKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxKeyBytes &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ':';
           });
}

bool IsBvid(std::string_view bvid) {
    // Twelve letters or digits beginning with "bv1" in either case; since nothing else is let
    // through, the text can go into an address unescaped.
    return bvid.size() == 12 && StartsWithNoCase(bvid, "bv1") &&
           std::all_of(bvid.begin(), bvid.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

}  // namespace

bool IsUsablePageAddress(std::string_view url) {
    if (url.size() > kMaxAddressBytes) return false;
    if (!StartsWithNoCase(url, "https://") && !StartsWithNoCase(url, "http://")) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for 0x20
        // and below, so without the cast any non-ASCII address would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

ListPageAnswer ReadListPage(const JsonDocument& json, std::string_view siteUrl) {
    ListPageAnswer page;
    const std::string key = json.GetText("data.list_key");
    const std::string type = json.GetText("data.list_type");
    if (type.empty() || !IsListKey(key)) return page;
    page.type = OneLineText(type, kMaxKeyBytes);
    page.key = key;
    const std::string url = json.GetText("data.list_url");
    if (IsUsablePageAddress(url)) page.url = url;
    page.title = BoundedName(json.GetText("data.title"));
    const long long current = ClampedInteger(json.GetNumber("data.list_page"), kMaxListVideos);
    const long long next = ClampedInteger(json.GetNumber("data.next_page"), kMaxListVideos);
    // The next page must lie beyond the current one: on page 3, a next page of 4 is kept, while 3
    // or 2 becomes 0. This keeps an answer from sending the reader back to itself.
    page.nextPage = next > std::max(current, 0LL) ? next : 0;
    page.total = std::max(0LL, ClampedInteger(json.GetNumber("data.list_total"), kMaxListVideos));

    // Takes the smaller of the stated and the actual count: 50 stated with 20 entries present
    // reads 20. Zero or less reads none.
    const long long count = std::min(
        {ClampedInteger(json.GetNumber("data.videos"), kMaxListVideos), json.Count("data.list")});
    for (long long i = 0; i < count; ++i) {
        const ListEntry entry = ReadListEntry(json, i);
        ListVideo video{entry.name, entry.avid, entry.bvid, json.GetText(ListEntryPath(i, "url"))};
        if (!IsUsablePageAddress(video.url)) {
            // Without a usable address one is built from the bvid; if that is malformed too, the
            // video stays in the page with an empty address.
            video.url = IsBvid(video.bvid) ? std::string(siteUrl) + "/video/" + video.bvid : "";
        }
        const long long part =
            ClampedInteger(json.GetNumber(ListEntryPath(i, "part")), kMaxVideoParts);
        // Part and cid are taken together or not at all, so a part number is never set without its
        // cid.
        if (part > 0 && !entry.cid.empty()) {
            video.part = static_cast<int>(part);
            video.cid = entry.cid;
        }
        page.videos.push_back(std::move(video));
    }
    return page;
}

std::vector<VideoRow> ListPageRows(const ListPageAnswer& page, long long firstNumber,
                                   bool autoTitle) {
    std::vector<VideoRow> rows;
    rows.reserve(page.videos.size());
    long long number = firstNumber;
    for (const ListVideo& video : page.videos) {
        // With firstNumber 21 the rows get the IDs "21", "22" and so on. The row's own link and
        // list title are not set here; the caller fills them in.
        rows.push_back(VideoRow{
            .id = std::to_string(number++),
            .title = OneLineText(autoTitle ? page.title + " " + video.name : video.name),
            .cid = OneLineText(video.cid),
            .avid = OneLineText(video.avid),
            .bvid = OneLineText(video.bvid),
            .videoLink = video.url,
            .videoPart = video.part,
        });
    }
    return rows;
}

}  // namespace ferrodot
