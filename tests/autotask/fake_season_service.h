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
};

// The whole answer of a season.
std::string SeasonAnswer(const FakeSeason& season);

}  // namespace ferrodot::test
