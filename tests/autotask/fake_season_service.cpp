#include "fake_season_service.h"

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
    ++subtitleRequests_;
    const auto found = subtitles_.find(request.Param("cid"));
    return FakeResponse{200, found != subtitles_.end() ? found->second : SubtitleListAnswer({}),
                        "application/json"};
}

FakeResponse FakeSeasonService::Season(const ServiceRequest& request) {
    const std::string url = UrlDecode(request.Param("url"), /*fromUtf8=*/true);
    const std::size_t at = url.rfind("/bangumi/play/ss");
    const std::string id = at == std::string::npos ? "" : url.substr(at + 16);
    std::lock_guard lock(mutex_);
    const auto found = seasons_.find(id);
    if (found == seasons_.end()) {
        return FakeResponse{200, R"({"code":404,"msg":"番剧不存在"})", "application/json"};
    }
    return FakeResponse{200, found->second, "application/json"};
}

}  // namespace ferrodot::test
