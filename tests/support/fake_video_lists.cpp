/*
 * Serves paged lists of videos through routes added to the fake site's server. The setters store
 * fixtures in maps keyed by the owner's or list's ids and also register each video's view with the
 * site, so a client can follow a list entry to its details. A handler typically reads the page
 * numbers, lets a planned failure go first, looks up the fixture and cuts out one page with Slice.
 * One mutex guards fixtures and planned failures, as tests may change them between requests.
 */
#include "support/fake_video_lists.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ferrodot::test {
namespace {

using Json = nlohmann::json;

constexpr const char* kFavourites = "/x/v3/fav/resource/list";
constexpr const char* kUploads = "/x/space/wbi/arc/search";
constexpr const char* kCollection = "/x/polymer/web-space/seasons_archives_list";
constexpr const char* kSeries = "/x/series/archives";
constexpr const char* kWatchLater = "/x/v2/history/toview";

// Wraps a payload in the envelope of a success: code 0, with the content under "data".
FakeResponse Answer(const Json& data) {
    return FakeResponse{200, Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", data}}.dump(),
                        "application/json"};
}

// The HTTP status stays 200 on a failure; a client learns of it only from the code in the body,
// and there is no "data" at all.
FakeResponse Failure(int code, const std::string& message) {
    return FakeResponse{200, Json{{"code", code}, {"message", message}, {"ttl", 1}}.dump(),
                        "application/json"};
}

// An absent value, or one that std::stoi refuses or finds out of range, gives the fallback.
// Trailing text is ignored by std::stoi, so "12abc" counts as 12.
int Number(const RecordedRequest& request, const std::string& name, int fallback) {
    const std::string value = QueryValue(request.query, name);
    try {
        return value.empty() ? fallback : std::stoi(value);
    } catch (...) {
        return fallback;
    }
}

// An absent id becomes 0 and an unreadable one -1, so both simply miss in the maps unless a test
// registered a list under that number.
std::int64_t Id(const RecordedRequest& request, const std::string& name) {
    const std::string value = QueryValue(request.query, name);
    try {
        return value.empty() ? 0 : std::stoll(value);
    } catch (...) {
        return -1;
    }
}

// The videos of page `pn` (from 1) of `size` each.
std::vector<FakeListVideo> Slice(const std::vector<FakeListVideo>& videos, int pn, int size) {
    if (pn < 1 || size < 1) return {};
    // With 45 videos and size 20, page 2 covers indexes 20 to 39, page 3 covers 40 to 44, and page
    // 4 starts at 60 and is empty. Both factors are widened before multiplying so that large page
    // numbers do not overflow int; the check above has already ruled out values below 1.
    const std::size_t from = static_cast<std::size_t>(pn - 1) * static_cast<std::size_t>(size);
    if (from >= videos.size()) return {};
    const std::size_t to = std::min(videos.size(), from + static_cast<std::size_t>(size));
    return {videos.begin() + static_cast<std::ptrdiff_t>(from),
            videos.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::string Duration(const FakeListVideo& video) {
    // Builds a "minutes:seconds" text from the aid: 123 gives 60 + 23 minutes and 3 seconds,
    // "83:03". The seconds stay a single digit behind the fixed 0, which keeps them two characters
    // wide.
    return std::to_string(60 + video.aid % 50) + ":0" + std::to_string(video.aid % 10);
}

Json Archive(const FakeListVideo& video) {
    // Date and duration are computed from the aid, so they differ between videos yet repeat from
    // run to run: aid 1234 gets pubdate 1700001234 and duration 60 + 234 = 294.
    return Json{{"aid", video.aid},
                {"bvid", video.bvid},
                {"title", video.title},
                {"pubdate", 1700000000 + video.aid % 100000},
                {"duration", 60 + video.aid % 500}};
}

}  // namespace

FakeVideoLists::FakeVideoLists(FakeVideoSite& site) : site_(site) {
    // The handlers live in the site's server but capture this object, so no list request may
    // arrive once it has been destroyed.
    FakeHttpServer& server = site_.server();
    server.On("GET", kFavourites, [this](const auto& r) { return Favourites(r); });
    server.On("GET", kUploads, [this](const auto& r) { return Uploads(r); });
    server.On("GET", kCollection, [this](const auto& r) { return Collection(r); });
    server.On("GET", kSeries, [this](const auto& r) { return Series(r); });
    server.On("GET", kWatchLater, [this](const auto& r) { return WatchLater(r); });
}

void FakeVideoLists::AddViews(const std::vector<FakeListVideo>& videos) {
    for (const FakeListVideo& video : videos) {
        // A gone video stays in its list but gets no view here. Listing the same video twice
        // appends a second entry to the site, whose lookup answers with the first, so later
        // changes to title or pages do not show in the view.
        if (!video.gone) site_.AddVideo({video.aid, video.bvid, video.title, video.pages, ""});
    }
}

void FakeVideoLists::SetFavourites(std::int64_t fid, const std::string& title,
                                   const std::vector<FakeListVideo>& videos,
                                   const std::string& ownerCookie) {
    // Runs before this object's lock is taken, so the site's own mutex is not acquired while
    // holding this one. It also means the views exist by the time the list can be fetched. The
    // other setters keep the same order.
    AddViews(videos);
    std::lock_guard lock(mutex_);
    // Setting a folder again replaces it whole, owner cookie included; an empty ownerCookie makes
    // it public.
    favourites_[fid] = Folder{title, videos, ownerCookie};
}

void FakeVideoLists::SetUploads(std::int64_t mid, const std::string& author,
                                const std::vector<FakeListVideo>& videos) {
    AddViews(videos);
    std::lock_guard lock(mutex_);
    // The title slot holds the author's name here, and Uploads puts it on each entry.
    uploads_[mid] = Folder{author, videos, ""};
}

void FakeVideoLists::SetCollection(std::int64_t mid, std::int64_t sid, const std::string& name,
                                   const std::vector<FakeListVideo>& videos) {
    AddViews(videos);
    std::lock_guard lock(mutex_);
    // The key is the pair of owner and collection, so the same sid under another mid is a
    // different list.
    collections_[{mid, sid}] = Folder{name, videos, ""};
}

void FakeVideoLists::SetSeries(std::int64_t mid, std::int64_t sid,
                               const std::vector<FakeListVideo>& videos) {
    AddViews(videos);
    std::lock_guard lock(mutex_);
    series_[{mid, sid}] = Folder{"", videos, ""};
}

void FakeVideoLists::SetWatchLater(const std::vector<FakeListVideo>& videos) {
    AddViews(videos);
    std::lock_guard lock(mutex_);
    watchLater_ = videos;
}

void FakeVideoLists::FailPageOnce(const std::string& path, int page, int code) {
    std::lock_guard lock(mutex_);
    // One failure is kept per path and page: a second call before the first is used up overwrites
    // its code. The path has to equal the route's path exactly.
    failures_[{path, page}] = code;
}

// The caller must already hold the mutex. Leaves code untouched when nothing is planned; otherwise
// the entry is erased, so a retry of the same page gets the real answer.
bool FakeVideoLists::TakeFailure(const std::string& path, int page, int* code) {
    const auto found = failures_.find({path, page});
    if (found == failures_.end()) return false;
    *code = found->second;
    failures_.erase(found);
    return true;
}

FakeResponse FakeVideoLists::Favourites(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const int pn = Number(request, "pn", 1);
    const int ps = Number(request, "ps", 20);
    // Page sizes above 20 are refused rather than cut down. This comes before the planned failure,
    // which therefore stays in place for a valid request.
    if (ps > 20) return Failure(-400, "请求错误");
    // Taken before the folder is looked up, so a planned failure is used up even by a request for
    // an unknown folder.
    if (int code = 0; TakeFailure(kFavourites, pn, &code)) return Failure(code, "请求被拦截");
    const auto found = favourites_.find(Id(request, "media_id"));
    if (found == favourites_.end()) return Failure(-404, "啥都木有");
    const Folder& folder = found->second;
    // A plain substring search in the Cookie header, so the owner's cookie may stand anywhere
    // among others.
    if (!folder.ownerCookie.empty() &&
        request.Header("Cookie").find(folder.ownerCookie) == std::string::npos) {
        return Failure(-403, "访问权限不足");
    }
    Json medias = Json::array();
    for (const FakeListVideo& video : Slice(folder.videos, pn, ps)) {
        // A gone video keeps its slot, so page boundaries and media_count are the same as if it
        // still existed; only the title and attr give it away.
        medias.push_back({{"id", video.aid},
                          {"type", 2},
                          {"title", video.gone ? "已失效视频" : video.title},
                          {"page", video.pages.size()},
                          {"duration", 60},
                          {"attr", video.gone ? 9 : 0},
                          {"bvid", video.bvid},
                          {"upper", {{"mid", 1}, {"name", "某UP主"}}}});
    }
    // True while videos remain behind this page: page 2 of 20 has more with 41 videos, but not
    // with 40.
    const bool more =
        static_cast<std::size_t>(pn) * static_cast<std::size_t>(ps) < folder.videos.size();
    // A page past the end carries null for medias instead of an empty array, so a client has to
    // accept both.
    return Answer(Json{{"info",
                        {{"id", found->first},
                         {"title", folder.title},
                         {"media_count", folder.videos.size()},
                         {"upper", {{"mid", 1}, {"name", "某UP主"}}}}},
                       {"medias", medias.empty() ? Json(nullptr) : medias},
                       {"has_more", more}});
}

FakeResponse FakeVideoLists::Uploads(const RecordedRequest& request) {
    // Looks only for a wts and a w_rid of 32 characters; the signature itself is not recomputed. A
    // request refused here leaves any planned failure in place.
    if (QueryValue(request.query, "wts").empty() || QueryValue(request.query, "w_rid").size() != 32)
        return Failure(-352, "风控校验失败");
    std::lock_guard lock(mutex_);
    const int pn = Number(request, "pn", 1);
    const int ps = Number(request, "ps", 30);
    if (int code = 0; TakeFailure(kUploads, pn, &code)) return Failure(code, "风控校验失败");
    const auto found = uploads_.find(Id(request, "mid"));
    if (found == uploads_.end()) return Failure(-404, "啥都木有");
    Json vlist = Json::array();
    for (const FakeListVideo& video : Slice(found->second.videos, pn, ps)) {
        // Unlike favourites, uploads show a gone video under its own title.
        vlist.push_back({{"aid", video.aid},
                         {"bvid", video.bvid},
                         {"title", video.title},
                         {"author", found->second.title},
                         {"created", 1700000000 + video.aid % 100000},
                         {"length", Duration(video)}});
    }
    // count is the size of the whole list while vlist holds one page, which lets a client work out
    // the pages: 65 videos at 30 a page need 3.
    return Answer(Json{{"list", {{"tlist", Json::object()}, {"vlist", vlist}}},
                       {"page", {{"count", found->second.videos.size()}, {"pn", pn}, {"ps", ps}}}});
}

FakeResponse FakeVideoLists::Collection(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // The parameters are called page_num and page_size here, where the other paged lists use pn
    // and ps.
    const int pn = Number(request, "page_num", 1);
    const int ps = Number(request, "page_size", 30);
    if (int code = 0; TakeFailure(kCollection, pn, &code)) return Failure(code, "请求被拦截");
    // Both ids must match; the right season_id with the wrong mid is answered as not found.
    const auto found = collections_.find({Id(request, "mid"), Id(request, "season_id")});
    if (found == collections_.end()) return Failure(-404, "啥都木有");
    Json archives = Json::array();
    for (const FakeListVideo& video : Slice(found->second.videos, pn, ps))
        archives.push_back(Archive(video));
    const std::size_t total = found->second.videos.size();
    // meta echoes the ids from the map key and carries the collection's name; the total appears
    // both there and under page.
    return Answer(Json{{"aids", Json::array()},
                       {"archives", archives},
                       {"meta",
                        {{"mid", found->first.first},
                         {"name", found->second.title},
                         {"season_id", found->first.second},
                         {"total", total}}},
                       {"page", {{"page_num", pn}, {"page_size", ps}, {"total", total}}}});
}

FakeResponse FakeVideoLists::Series(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const int pn = Number(request, "pn", 1);
    const int ps = Number(request, "ps", 30);
    if (int code = 0; TakeFailure(kSeries, pn, &code)) return Failure(code, "请求被拦截");
    const auto found = series_.find({Id(request, "mid"), Id(request, "series_id")});
    if (found == series_.end()) return Failure(-404, "啥都木有");
    Json archives = Json::array();
    for (const FakeListVideo& video : Slice(found->second.videos, pn, ps))
        archives.push_back(Archive(video));
    // There is no meta block, so a series' name is not given, and the page fields are num, size
    // and total rather than the names a collection uses.
    return Answer(
        Json{{"aids", Json::array()},
             {"archives", archives},
             {"page", {{"num", pn}, {"size", ps}, {"total", found->second.videos.size()}}}});
}

FakeResponse FakeVideoLists::WatchLater(const RecordedRequest& request) {
    // Any SESSDATA value passes; only its presence in the cookie is checked.
    if (request.Header("Cookie").find("SESSDATA=") == std::string::npos)
        return Failure(-101, "账号未登录");
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    // The list goes out whole, without page numbers or a look at planned failures, so FailPageOnce
    // has no effect on this path.
    for (const FakeListVideo& video : watchLater_) {
        list.push_back({{"aid", video.aid},
                        {"bvid", video.bvid},
                        {"title", video.title},
                        {"videos", video.pages.size()}});
    }
    return Answer(Json{{"count", watchLater_.size()}, {"list", list}});
}

}  // namespace ferrodot::test
