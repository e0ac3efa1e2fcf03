/*
 * Serves canned JSON bodies through a FakeParsingService. The constructor registers handlers for
 * "auto" and "get_subtitles"; the setters store finished bodies in maps, which the handlers look
 * up by link and page, season id or cid. An "auto" request is matched against the stored links
 * first and against the seasons only after that. One mutex guards the maps and the counters, since
 * requests and setters may overlap. The handlers capture this object, so it has to be alive
 * whenever the service answers a request.
 */
#include "fake_season_service.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "net/url_encoding.h"

namespace ferrodot::test {
namespace {

nlohmann::json SubtitleArray(const std::vector<FakeSubtitle>& subtitles) {
    nlohmann::json array = nlohmann::json::array();
    for (const FakeSubtitle& s : subtitles)
        array.push_back({{"lan", s.lan}, {"subtitle_url", s.url}});
    return array;
}

}  // namespace

std::string SeasonAnswer(const FakeSeason& season) {
    nlohmann::json list = nlohmann::json::array();
    for (const FakeEpisode& e : season.episodes) {
        // Every id is derived from the cid: "701" gives cid 701, avid 1701, bvid "BV701" and
        // episode_id 5701. The cid has to be a decimal number, as std::stoll throws on anything
        // else.
        list.push_back({{"name", e.name},
                        {"cid", std::stoll(e.cid)},
                        {"avid", 1000 + std::stoll(e.cid)},
                        {"bvid", "BV" + e.cid},
                        {"episode_id", 5000 + std::stoll(e.cid)}});
    }
    nlohmann::json data = {{"title", season.title},
                           {"videos", season.videos},
                           {"total", season.total},
                           {"bangumi", true},
                           {"season_id", std::stoll(season.seasonId)},
                           {"list", list}};
    // A season without subtitles carries null here, not an empty array. SubtitleListAnswer
    // differs: it turns an empty vector into [].
    data["subtitles"] =
        season.subtitles.empty() ? nlohmann::json() : SubtitleArray(season.subtitles);
    return nlohmann::json{{"code", 200}, {"msg", ""}, {"data", data}}.dump();
}

std::string FakeSeasonService::SubtitleListAnswer(const std::vector<FakeSubtitle>& subtitles) {
    return nlohmann::json{{"code", 200}, {"data", SubtitleArray(subtitles)}}.dump();
}

FakeSeasonService::FakeSeasonService(FakeParsingService& service) : service_(service) {
    service_.Answer("auto", [this](const ServiceRequest& r) { return Season(r); });
    service_.Answer("get_subtitles", [this](const ServiceRequest& r) { return SubtitleList(r); });
}

void FakeSeasonService::AddSeason(const FakeSeason& season) {
    // The body is built before SetSeasonAnswer takes the lock. Adding a season with the same id
    // again replaces its earlier answer.
    SetSeasonAnswer(season.seasonId, SeasonAnswer(season));
}

void FakeSeasonService::SetSeasonAnswer(const std::string& seasonId, const std::string& body) {
    std::lock_guard lock(mutex_);
    seasons_[seasonId] = body;
}

void FakeSeasonService::SetSubtitleAnswer(const std::string& cid, const std::string& body) {
    std::lock_guard lock(mutex_);
    subtitles_[cid] = body;
}

int FakeSeasonService::SubtitleRequests() const {
    std::lock_guard lock(mutex_);
    return subtitleRequests_;
}

FakeResponse FakeSeasonService::SubtitleList(const ServiceRequest& request) {
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so requests for a cid without a stored answer count too.
    ++subtitleRequests_;
    const auto found = subtitles_.find(request.Param("cid"));
    return FakeResponse{200, found != subtitles_.end() ? found->second : SubtitleListAnswer({}),
                        "application/json"};
}

std::string ListPageAnswer(const std::string& key, const std::string& title,
                           const std::string& listUrl, int page, int nextPage,
                           const std::vector<ServiceListVideo>& videos) {
    // Starting from array() keeps the list [] when there are no videos; a default json value would
    // be written as null.
    nlohmann::json list = nlohmann::json::array();
    for (const ServiceListVideo& video : videos) {
        // A row holds no cid or episode id of its own, just empty strings. Its url is the address
        // under which AddList stores the video's parts.
        list.push_back({{"name", video.title},
                        {"cid", ""},
                        {"avid", std::stoll(video.avid)},
                        {"bvid", video.bvid},
                        {"episode_id", ""},
                        {"url", VideoPage(video)},
                        {"videos", video.parts.size()}});
    }
    // Both "videos" and "total" count the rows of this page, not those of the whole list.
    nlohmann::json data = {{"title", title},    {"videos", videos.size()},
                           {"bangumi", false},  {"total", videos.size()},
                           {"season_id", ""},   {"part", 1},
                           {"list", list},      {"list_type", "favorites"},
                           {"list_key", key},   {"list_url", listUrl},
                           {"list_page", page}, {"next_page", nextPage},
                           {"list_total", 0},   {"skipped", 0}};
    return nlohmann::json{{"code", 200}, {"msg", ""}, {"data", data}}.dump();
}

std::string VideoPartsAnswer(const ServiceListVideo& video) {
    nlohmann::json list = nlohmann::json::array();
    for (const FakeEpisode& part : video.parts) {
        // All parts share the video's avid and bvid and differ by name and cid. Both avid and cid
        // have to be decimal text.
        list.push_back({{"name", part.name},
                        {"cid", std::stoll(part.cid)},
                        {"avid", std::stoll(video.avid)},
                        {"bvid", video.bvid},
                        {"episode_id", ""}});
    }
    nlohmann::json data = {{"title", video.title}, {"videos", video.parts.size()},
                           {"bangumi", false},     {"total", video.parts.size()},
                           {"season_id", ""},      {"part", 1},
                           {"list", list}};
    return nlohmann::json{{"code", 200}, {"msg", ""}, {"data", data}}.dump();
}

std::string VideoPage(const ServiceListVideo& video) {
    // ListPageAnswer puts this address into the rows and AddList stores the parts under it, so
    // both have to get it from here to match.
    return "https://site.test/video/" + video.bvid;
}

void FakeSeasonService::SetLinkAnswer(const std::string& link, const std::string& body,
                                      int listPage) {
    std::lock_guard lock(mutex_);
    // The page is part of the key, so the pages of one list lie side by side. A video's link uses
    // the default page 1.
    links_[{link, listPage}] = body;
}

void FakeSeasonService::AddList(const std::string& key, const std::string& title,
                                const std::string& listUrl,
                                const std::vector<ServiceListVideo>& videos, int pageSize) {
    // Rounds up: 5 videos at 2 a page give (5 + 2 - 1) / 2 = 3 pages. An empty list still gets one
    // page, without rows. pageSize has to be at least 1.
    const int pages = std::max<int>(1, (static_cast<int>(videos.size()) + pageSize - 1) / pageSize);
    for (int page = 1; page <= pages; ++page) {
        // Both ends are clamped to the size: with 5 videos at 2 a page, page 3 runs from 4 to
        // min(6, 5) = 5.
        const auto from =
            videos.begin() + std::min<std::ptrdiff_t>((page - 1) * pageSize, std::ssize(videos));
        const auto to =
            videos.begin() + std::min<std::ptrdiff_t>(page * pageSize, std::ssize(videos));
        // SetLinkAnswer locks the mutex itself, so AddList must not hold it here. The last page
        // gets next page 0.
        SetLinkAnswer(
            listUrl,
            ListPageAnswer(key, title, listUrl, page, page < pages ? page + 1 : 0, {from, to}),
            page);
    }
    for (const ServiceListVideo& video : videos)
        SetLinkAnswer(VideoPage(video), VideoPartsAnswer(video));
}

int FakeSeasonService::LinkRequests(const std::string& link) const {
    std::lock_guard lock(mutex_);
    // Only requests answered from links_ are counted, with all pages of a list added together. A
    // link without an entry gives 0.
    const auto found = linkRequests_.find(link);
    return found == linkRequests_.end() ? 0 : found->second;
}

FakeResponse FakeSeasonService::Season(const ServiceRequest& request) {
    const std::string url = UrlDecode(request.Param("url"), /*fromUtf8=*/true);
    {
        // The lock ends with this block because the season lookup below locks the same mutex,
        // which is not recursive.
        std::lock_guard lock(mutex_);
        const std::string page = request.Param("list_page");
        // A request without a page number means page 1, the page SetLinkAnswer uses by default.
        const auto found = links_.find({url, page.empty() ? 1 : std::stoi(page)});
        if (found != links_.end()) {
            ++linkRequests_[url];
            return FakeResponse{200, found->second, "application/json"};
        }
    }
    const std::size_t at = url.rfind("/bangumi/play/ss");
    // 16 is the length of "/bangumi/play/ss", so a link ending in "/bangumi/play/ss77" gives "77".
    // Everything after the marker belongs to the id, including a query string.
    const std::string id = at == std::string::npos ? "" : url.substr(at + 16);
    std::lock_guard lock(mutex_);
    const auto found = seasons_.find(id);
    if (found == seasons_.end()) {
        // The HTTP status stays 200; the failure is told by the code inside the body.
        return FakeResponse{200, R"({"code":404,"msg":"番剧不存在"})", "application/json"};
    }
    return FakeResponse{200, found->second, "application/json"};
}

}  // namespace ferrodot::test
