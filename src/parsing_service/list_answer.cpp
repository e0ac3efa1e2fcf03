#include "parsing_service/list_answer.h"

#include <utility>

#include "parsing_service/answer_json.h"

namespace ferrodot::parsing {

std::string VideoPageAddress(const std::string& siteUrl, const std::string& bvid) {
    return siteUrl + "/video/" + bvid;
}

nlohmann::ordered_json VideoListData(const site::VideoListLink& list, int page,
                                     const site::VideoListPage& read, const std::string& siteUrl) {
    nlohmann::ordered_json data;
    data["title"] = read.title;
    data["videos"] = read.items.size();
    data["bangumi"] = false;
    data["total"] = read.items.size();
    data["season_id"] = "";
    data["part"] = 1;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const site::VideoListItem& item : read.items) {
        nlohmann::ordered_json row;
        row["name"] = item.title;
        row["cid"] = "";
        row["avid"] = IdJson(item.avid);
        row["bvid"] = item.bvid;
        row["episode_id"] = "";
        row["url"] = VideoPageAddress(siteUrl, item.bvid);
        row["videos"] = item.parts;
        rows.push_back(std::move(row));
    }
    data["list"] = std::move(rows);
    data["list_type"] = site::VideoListTypeName(list.kind);
    data["list_key"] = site::VideoListKey(list);
    data["list_url"] = site::VideoListAddress(list, siteUrl);
    data["list_page"] = page;
    const bool more = read.hasMore && page < site::kMaxVideoListPages;
    data["next_page"] = more ? page + 1 : 0;
    data["list_total"] = read.total;
    data["skipped"] = read.skipped;
    return data;
}

}  // namespace ferrodot::parsing
