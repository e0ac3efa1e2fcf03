#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/answer_limits.h"
#include "net/json_document.h"
#include "service_client/video_list.h"

namespace ferrodot {

// The most videos of one list that are shown or walked; a list beyond it is cut there.
inline constexpr long long kMaxListVideos = 20000;

// One video of a page of a list, ids as the service wrote them.
struct ListVideo {
    std::string name;  // bounded
    std::string avid;
    std::string bvid;
    std::string url;    // the video's own page; "" when the answer gave none that is safe to use
    std::string cid{};  // a part row: the part's cid
    int part = 0;       // a part row: the part of the video, from 1; 0: the whole video
};

// What a listing answer says about the list it is a page of. `type` is empty when the answer
// is no page of a list (a video, a season, or a service that knows no lists).
struct ListPageAnswer {
    std::string type;  // "favorites", "uploads", ...
    std::string key;   // "fav:345": letters, digits and ":" only, else the answer is no list
    std::string url;   // the list's page address
    std::string title;
    long long nextPage = 0;  // the list_page to ask for next, 0 after the last
    long long total = 0;     // videos the list holds by the site's count, 0 when not said
    std::vector<ListVideo> videos;

    bool IsList() const { return !type.empty(); }
};

// Reads the list fields of a listing answer. `siteUrl` makes a video's page from its BV id when
// the answer gives no usable address. A next page that is not beyond this one reads as none.
[[nodiscard]] ListPageAnswer ReadListPage(const JsonDocument& json, std::string_view siteUrl);

// The rows of one page, numbered on from `firstNumber`; with `autoTitle` each starts with the
// list's title. Each row's videoLink is its video's page; a part row keeps its part and cid.
std::vector<VideoRow> ListPageRows(const ListPageAnswer& page, long long firstNumber,
                                   bool autoTitle);

// An address the client may send on: http(s), no blanks or control characters, bounded.
bool IsUsablePageAddress(std::string_view url);

}  // namespace ferrodot
