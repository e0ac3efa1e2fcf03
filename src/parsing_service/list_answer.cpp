/*
 * Flattens one page of a video list into rows and writes them as JSON. ListRows decides how many
 * rows each video gets, and VideoListData turns each into an object. A row holds only an index
 * into the page's items, so it has meaning only with the page it was made from.
 */
#include "parsing_service/list_answer.h"

#include <algorithm>
#include <utility>

#include "app/answer_limits.h"
#include "parsing_service/answer_json.h"

namespace ferrodot::parsing {

std::string VideoPageAddress(const std::string& siteUrl, const std::string& bvid) {
    return siteUrl + "/video/" + bvid;
}

std::vector<ListRow> ListRows(const site::VideoListPage& read) {
    std::vector<ListRow> rows;
    for (std::size_t i = 0; i < read.items.size(); ++i) {
        const std::size_t parts =
            std::min(read.items[i].partList.size(), static_cast<std::size_t>(kMaxVideoParts));
        // A video with no parts read, or just one, stays a single row with part 0. Items with 3
        // and 1 parts give {0,1}, {0,2}, {0,3}, {1,0}.
        if (parts < 2) {
            rows.push_back({i, 0});
            continue;
        }
        for (std::size_t p = 1; p <= parts; ++p) rows.push_back({i, static_cast<int>(p)});
    }
    return rows;
}

nlohmann::ordered_json VideoListData(const site::VideoListLink& list, int page,
                                     const site::VideoListPage& read, const std::string& siteUrl) {
    nlohmann::ordered_json data;
    data["title"] = read.title;
    const std::vector<ListRow> listed = ListRows(read);
    // Counts rows, not videos: the two items of 3 and 1 parts make 4 here.
    data["videos"] = listed.size();
    data["bangumi"] = false;
    data["total"] = listed.size();
    data["season_id"] = "";
    data["part"] = 1;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ListRow& at : listed) {
        const site::VideoListItem& item = read.items[at.item];
        nlohmann::ordered_json row;
        if (at.part > 0) {
            // Parts count from 1 but partList from 0; ListRows never numbers a part past the end
            // of partList.
            const site::VideoListPart& part = item.partList[static_cast<std::size_t>(at.part - 1)];
            row["name"] = item.title + " " + part.name;
            row["cid"] = IdJson(part.cid);
        } else {
            row["name"] = item.title;
            row["cid"] = "";
        }
        row["avid"] = IdJson(item.avid);
        row["bvid"] = item.bvid;
        row["episode_id"] = "";
        row["url"] = VideoPageAddress(siteUrl, item.bvid);
        // A negative count becomes 0, the value for an unknown number.
        row["videos"] = std::clamp(static_cast<long long>(item.parts), 0LL, kMaxVideoParts);
        row["part"] = at.part;
        rows.push_back(std::move(row));
    }
    data["list"] = std::move(rows);
    data["list_type"] = site::VideoListTypeName(list.kind);
    data["list_key"] = site::VideoListKey(list);
    data["list_url"] = site::VideoListAddress(list, siteUrl);
    data["list_page"] = page;
    // Paging ends at kMaxVideoListPages even when the site has more, so next_page is then 0.
    const bool more = read.hasMore && page < site::kMaxVideoListPages;
    data["next_page"] = more ? page + 1 : 0;
    data["list_total"] = read.total;
    data["skipped"] = read.skipped;
    return data;
}

}  // namespace ferrodot::parsing
