#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_parsing_service.h"

namespace ferrodot::test {

struct FakeEpisode {
    std::string name;
    std::string cid;
};

struct FakeSubtitle {
    std::string lan;
    std::string url;
};

// One season as the parsing service describes it.
struct FakeSeason {
    FakeSeason(std::string seasonId, std::string title, double videos, double total,
               std::vector<FakeEpisode> episodes, std::vector<FakeSubtitle> subtitles = {})
        : seasonId(std::move(seasonId)),
          title(std::move(title)),
          videos(videos),
          total(total),
          episodes(std::move(episodes)),
          subtitles(std::move(subtitles)) {}

    std::string seasonId;
    std::string title;
    double videos = 0;
    double total = 0;
    std::vector<FakeEpisode> episodes;
    std::vector<FakeSubtitle> subtitles;  // data.subtitles (a single episode's)
};

// One video of a list as the parsing service describes it: its listing row and its parts.
struct ServiceListVideo {
    std::string bvid;
    std::string avid;
    std::string title;
    std::vector<FakeEpisode> parts;  // name and cid of each part
};

// Page `page` of a list whose rows are `videos`; `nextPage` 0 ends it.
std::string ListPageAnswer(const std::string& key, const std::string& title,
                           const std::string& listUrl, int page, int nextPage,
                           const std::vector<ServiceListVideo>& videos);
// The listing of one video of a list: its parts.
std::string VideoPartsAnswer(const ServiceListVideo& video);
// The page address of a video of a list.
std::string VideoPage(const ServiceListVideo& video);

// Seasons and subtitle lists as a fake parsing service answers them. Unknown seasons answer
// code 404; subtitle lists answer an empty list unless set.
class FakeSeasonService {
  public:
    explicit FakeSeasonService(FakeParsingService& service);

    std::string Endpoint() const { return service_.Endpoint(); }

    void AddSeason(const FakeSeason& season);
    // The answer body for a season, sent as it is.
    void SetSeasonAnswer(const std::string& seasonId, const std::string& body);
    void SetSubtitleAnswer(const std::string& cid, const std::string& body);
    // The answer for a link that is no season page (a list, a video); for a list, the answer
    // to its page `listPage`.
    void SetLinkAnswer(const std::string& link, const std::string& body, int listPage = 1);
    // A list and the listing of each of its videos, `pageSize` videos a page.
    void AddList(const std::string& key, const std::string& title, const std::string& listUrl,
                 const std::vector<ServiceListVideo>& videos, int pageSize);
    // How often `link` was asked for.
    int LinkRequests(const std::string& link) const;
    static std::string SubtitleListAnswer(const std::vector<FakeSubtitle>& subtitles);

    // How many subtitle lists were asked for.
    int SubtitleRequests() const;

  private:
    FakeResponse Season(const ServiceRequest& request);
    FakeResponse SubtitleList(const ServiceRequest& request);

    FakeParsingService& service_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> seasons_;    // id -> answer body
    std::map<std::string, std::string> subtitles_;  // cid -> answer body
    int subtitleRequests_ = 0;
    std::map<std::pair<std::string, int>, std::string> links_;
    std::map<std::string, int> linkRequests_;
};

// The whole answer of a season.
std::string SeasonAnswer(const FakeSeason& season);

}  // namespace ferrodot::test
