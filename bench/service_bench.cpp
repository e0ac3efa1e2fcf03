// Times answers of the parsing service for a listing it holds already: a season of 24 episodes,
// asked over loopback as the program asks (a POST form), many times on one connection.
//   service_bench [requests=2000]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "parsing_service/protocol_handler.h"
#include "parsing_service/service_server.h"

namespace {

using namespace ferrodot;

// Stands in for the video site and answers from memory, so that no time of a real site enters the
// figures. Only ListLink has content; the other calls succeed with empty values.
class FixedSite final : public site::SiteApi {
  public:
    // Ignores the link and the cookie: whatever is asked, the answer is the same season of 24
    // episodes.
    site::SiteResult<site::Listing> ListLink(std::string_view, const std::string&) override {
        site::Listing listing;
        listing.bangumi = true;
        listing.title = "Season";
        listing.seasonId = 1;
        for (int i = 1; i <= 24; ++i) {
            // The three numbers come from separate ranges, so no two are equal: episode 1 has
            // 1001, 2001 and 3001, episode 24 has 1024, 2024 and 3024.
            listing.entries.push_back(
                {"第" + std::to_string(i) + "话", 1000 + i, 2000 + i, "BV1xxxxxxxxx", 3000 + i});
        }
        return listing;
    }
    site::SiteResult<site::StreamChoice> Streams(const site::Listing&, int, int, bool,
                                                 const std::string&,
                                                 const site::StreamPreference&) override {
        return site::StreamChoice{};
    }
    site::SiteResult<std::vector<site::SubtitleTrack>> Subtitles(const site::EpisodeRef&,
                                                                 const std::string&) override {
        return std::vector<site::SubtitleTrack>{};
    }
    site::SiteResult<std::string> SubtitleSrt(std::string_view, bool) override {
        return std::string();
    }
    site::SiteResult<site::MediaInfo> Media(const site::EpisodeRef&, const std::string&) override {
        return site::MediaInfo{};
    }
    site::SiteResult<std::vector<site::DanmakuComment>> Danmaku(std::string_view) override {
        return std::vector<site::DanmakuComment>{};
    }
    site::SiteResult<site::VideoListPage> ListVideos(const site::VideoListLink&, int,
                                                     const std::string&) override {
        return site::VideoListPage{};
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Zero, a negative number or text that is no number becomes 1, so there is at least one sample
    // to take the median and the percentiles from.
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    FixedSite site;
    SystemClock clock;
    parsing::ProtocolHandler handler(site, clock);
    BackgroundThreads threads;
    parsing::ServiceServer server(handler, threads);
    if (!server.Start(parsing::ServerOptions{})) return 1;

    // Made after the start has succeeded, since it needs the port the server answers on.
    httplib::Client client("127.0.0.1", server.Port());
    // Keeps one connection for all requests, so that the samples don't include connecting anew.
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as libcurl, the program's client, does
    // The warm-up and every timed request send this same text, so they ask the same question. The
    // link is percent-encoded because it is a value within a form.
    const std::string form =
        "do=auto&url=https%3A%2F%2Fwww.bilibili.com%2Fbangumi%2Fplay%2Fss1&qn=80&type=dash"
        "&get_video_url=0&clientkey=FdSe64Client0001&client=6.4&cookie=SESSDATA=x";
    client.Post("/api/", form, "application/x-www-form-urlencoded");  // fills the cache

    std::vector<double> ms;
    ms.reserve(requests);
    for (int i = 0; i < requests; ++i) {
        // The two clock readings enclose the request alone; checking and storing the answer fall
        // outside the sample.
        const auto start = std::chrono::steady_clock::now();
        auto answer = client.Post("/api/", form, "application/x-www-form-urlencoded");
        const auto end = std::chrono::steady_clock::now();
        // The answer is empty when the request itself failed, so that is tested before its status.
        // One bad answer ends the run, so the figures never mix in failures.
        if (!answer || answer->status != 200) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // The figures below are picked by position, and ms.back() is the maximum, only in ascending
    // order.
    std::sort(ms.begin(), ms.end());
    // With 2000 samples this is index 1000, the upper of the two middle ones.
    const double median = ms[ms.size() / 2];
    // Multiplied before dividing, as whole numbers: 2000 samples give index 1800 here and 1980 for
    // p99. A single sample gives index 0, so the index stays in range.
    const double p90 = ms[ms.size() * 90 / 100];
    const double p99 = ms[ms.size() * 99 / 100];
    // The goal is judged on the median; the tail shows how busy the machine was.
    std::printf(
        "cached listing over loopback, %d requests: median %.3f ms, p90 %.3f ms, "
        "p99 %.3f ms, max %.3f ms (goal: median <= 5 ms): %s\n",
        requests, median, p90, p99, ms.back(), median <= 5.0 ? "met" : "MISSED");
    server.Stop();
    // A missed goal is only printed; the exit code tells whether the measurement ran.
    return 0;
}
