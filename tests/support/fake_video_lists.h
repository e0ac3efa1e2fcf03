#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "support/fake_video_site.h"

namespace ferrodot::test {

// One video as a list shows it; `pages` are also what its view answers.
struct FakeListVideo {
    std::int64_t aid = 0;
    std::string bvid;
    std::string title;
    std::vector<FakeVideoPage> pages;
    bool gone = false;  // deleted: favourites show it as "已失效视频"
};

// The site's lists of videos, answered by the fake site's server from these fixtures, shaped as
// the web API pages them: favourites folders (20 a page, has_more), a user's uploads (30 a page,
// signed), collections and series (30 a page, page totals) and watch later (whole, needs a
// log-in). Adding a list also adds the view of each of its videos that is not gone.
class FakeVideoLists {
  public:
    explicit FakeVideoLists(FakeVideoSite& site);

    // A private folder answers only a cookie that holds `ownerCookie`.
    void SetFavourites(std::int64_t fid, const std::string& title,
                       const std::vector<FakeListVideo>& videos,
                       const std::string& ownerCookie = "");
    void SetUploads(std::int64_t mid, const std::string& author,
                    const std::vector<FakeListVideo>& videos);
    void SetCollection(std::int64_t mid, std::int64_t sid, const std::string& name,
                       const std::vector<FakeListVideo>& videos);
    void SetSeries(std::int64_t mid, std::int64_t sid, const std::vector<FakeListVideo>& videos);
    // Answers only a cookie that holds "SESSDATA=".
    void SetWatchLater(const std::vector<FakeListVideo>& videos);
    // The next request for page `page` of the list at `path` answers `code` instead.
    void FailPageOnce(const std::string& path, int page, int code);

  private:
    struct Folder {
        std::string title;
        std::vector<FakeListVideo> videos;
        std::string ownerCookie;
    };

    FakeResponse Favourites(const RecordedRequest& request);
    FakeResponse Uploads(const RecordedRequest& request);
    FakeResponse Collection(const RecordedRequest& request);
    FakeResponse Series(const RecordedRequest& request);
    FakeResponse WatchLater(const RecordedRequest& request);
    void AddViews(const std::vector<FakeListVideo>& videos);
    bool TakeFailure(const std::string& path, int page, int* code);

    FakeVideoSite& site_;
    std::mutex mutex_;
    std::map<std::int64_t, Folder> favourites_;
    std::map<std::int64_t, Folder> uploads_;
    std::map<std::pair<std::int64_t, std::int64_t>, Folder> collections_;
    std::map<std::pair<std::int64_t, std::int64_t>, Folder> series_;
    std::vector<FakeListVideo> watchLater_;
    std::map<std::tuple<std::string, int>, int> failures_;
};

}  // namespace ferrodot::test
