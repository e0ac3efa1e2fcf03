// Drives ferrodot-service with a burst of distinct large seasons (site answers of about 7.5 MB,
// just under what the service reads of one) from a stand-in of the video site on loopback, from
// several clients at once, and prints the service's resident memory: idle, its peak (VmHWM) and
// settled (VmRSS a moment after the burst), against what its listing cache may keep.
//   service_memory_bench [seasons=60] [clients=4] [episodes=17000] [settle-seconds=2] [service]
// `service` is the ferrodot-service to run (default: the one built beside this bench).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "parsing_service/cache_key.h"
#include "parsing_service/cached_bytes.h"
#include "parsing_service/protocol_handler.h"
#include "process_figures.h"
#include "site/listing_reader.h"
#include "site/site_json.h"
#include "support/fake_video_site.h"
#include "support/raw_tcp_server.h"

namespace {

using namespace ferrodot;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr std::int64_t kFirstSeason = 70001;
constexpr double kMiB = 1024.0 * 1024.0;

// utime + stime of the process (all its threads) in seconds.
double CpuSeconds(int pid) {
    return static_cast<double>(bench::OwnCpuTicks(pid)) / 100.0;  // USER_HZ
}

double Mb(long long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// The site's season answer, in the shape of the site's own, for `episodes` episodes of season
// `seasonId`; every season has ids of its own.
std::string SeasonAnswer(std::int64_t seasonId, int episodes) {
    const std::string id = std::to_string(seasonId);
    std::string text = R"({"code":0,"message":"success","result":{"season_id":)" + id +
                       R"(,"media_id":)" + id + R"(,"season_title":"很长的番剧 )" + id +
                       R"(","title":"很长的番剧 )" + id +
                       R"(","type":1,"total":-1,"publish":{"is_finish":1,"is_started":1,)"
                       R"("pub_time":"2023-01-07 00:00:00","unknow_pub_date":0,"weekday":0},)"
                       R"("episodes":[)";
    text.reserve(static_cast<std::size_t>(episodes) * 520 + 512);
    for (int i = 1; i <= episodes; ++i) {
        const std::string ep = std::to_string(seasonId * 100000 + i);
        const std::string n = std::to_string(i);
        if (i > 1) text += ',';
        text += R"({"aid":)" + ep + R"(,"badge":"","badge_type":0,"bvid":"BV1xx4)" + n +
                R"(","cid":)" + ep +
                R"(,"cover":"http://i0.hdslb.com/bfs/archive/ep.jpg",)"
                R"("duration":1420000,"ep_id":)" +
                ep + R"(,"id":)" + ep + R"(,"link":"https://www.bilibili.com/bangumi/play/ep)" +
                ep + R"(","long_title":"第)" + n +
                R"(话的标题相当长以便每一集都占去不少字节好让整个回答接近上限",)"
                R"("release_date":"","share_url":"https://b23.tv/ep)" +
                ep + R"(","status":2,"subtitle":"","title":")" + n + R"(","pub_time":1673020800})";
    }
    text += R"(],"section":[]}})";
    return text;
}

std::string SeasonLink(std::int64_t seasonId) {
    return "https://www.bilibili.com/bangumi/play/ss" + std::to_string(seasonId);
}

// What the service counts against its listing cache for one season, as it keeps it.
std::size_t KeptBytes(std::int64_t seasonId, int episodes) {
    const auto json = site::ParseSiteJson(SeasonAnswer(seasonId, episodes));
    if (!json) return 0;
    const auto listing = site::ListingFromSeason(*site::Member(*json, "result"), 0);
    if (!listing.Ok()) return 0;
    // The key and the slot, as the cache adds them, are a few hundred bytes.
    return parsing::CacheKey(SeasonLink(seasonId), "").size() + 256 +
           parsing::CachedBytes(listing.Value());
}

}  // namespace

int main(int argc, char** argv) {
    const int seasons = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const int episodes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 17000;
    const int settleSeconds = argc > 4 ? std::max(0, std::atoi(argv[4])) : 2;
    const std::string program = argc > 5 ? argv[5] : FERRODOT_SERVICE_PROGRAM;

    test::FakeVideoSite site;
    site.server().On("GET", "/pgc/view/web/season", [episodes](const test::RecordedRequest& r) {
        return test::FakeResponse{
            200, SeasonAnswer(std::atoll(test::QueryValue(r.query, "season_id").c_str()), episodes),
            "application/json; charset=utf-8"};
    });

    const int port = test::ClosedPort();
    ProcessCommand command;
    command.program = program;
    command.args = {"ferrodot-service", "--listen", "127.0.0.1:" + std::to_string(port)};
    command.captureOutput = true;
    command.extraEnvironment = {"FERRODOT_SITE_API=" + site.BaseUrl()};
    auto service = ChildProcess::Start(command);
    std::string output;
    const auto until = Steady::now() + 20s;
    while (service && service->IsAlive() && output.find("answering at") == std::string::npos &&
           Steady::now() < until)
        output += service->ReadOutput(100ms);
    if (!service || output.find("answering at") == std::string::npos) {
        std::fprintf(stderr, "%s did not start: %s\n", program.c_str(), output.c_str());
        return 1;
    }
    const int pid = service->Pid();
    // The log lines are drained so that the service never blocks on a full pipe.
    std::atomic<bool> done = false;
    std::thread drain([&] {
        while (!done) static_cast<void>(service->ReadOutput(100ms));
    });

    {
        httplib::Client warm("127.0.0.1", port);
        static_cast<void>(
            warm.Post("/api/", "do=update&client=6.4", "application/x-www-form-urlencoded"));
    }
    std::this_thread::sleep_for(1s);
    const long long idleKb = bench::StatusKb(pid, "VmRSS");
    const double idleCpu = CpuSeconds(pid);

    // The burst: each client asks for the next season nobody has asked for yet.
    std::atomic<int> next = 0;
    std::atomic<int> failed = 0;
    std::atomic<long long> answerBytes = 0;
    const auto start = Steady::now();
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(120s);
            for (int i = next++; i < seasons; i = next++) {
                const std::string parse =
                    "do=auto&url=" +
                    httplib::detail::encode_query_param(SeasonLink(kFirstSeason + i)) +
                    "&qn=80&type=dash&get_video_url=0&clientkey=FdSe64Client0001&client=6.4"
                    "&cookie=";
                auto answer = client.Post("/api/", parse, "application/x-www-form-urlencoded");
                if (!answer || answer->status != 200 ||
                    answer->body.rfind(R"({"code":200,)", 0) != 0) {
                    // The first failure shows why.
                    if (failed++ == 0 && answer)
                        std::fprintf(stderr, "%d %s\n", answer->status,
                                     answer->body.substr(0, 300).c_str());
                    continue;
                }
                answerBytes += static_cast<long long>(answer->body.size());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double burst = std::chrono::duration<double>(Steady::now() - start).count();
    const double burstCpu = CpuSeconds(pid) - idleCpu;
    const long long rightAfterKb = bench::StatusKb(pid, "VmRSS");
    std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
    const long long settledKb = bench::StatusKb(pid, "VmRSS");
    const long long peakKb = bench::StatusKb(pid, "VmHWM");
    service->Kill();
    static_cast<void>(service->Wait());
    done = true;
    drain.join();

    // The listings it keeps: the newest that fit their budget. The run fills no other cache.
    const parsing::ProtocolOptions defaults;
    const std::size_t budget = defaults.listingCacheBytes;
    const std::size_t budgets = 2 * defaults.listingCacheBytes + defaults.streamCacheBytes;
    const std::size_t perSeason = KeptBytes(kFirstSeason, episodes);
    const std::size_t keptSeasons = std::min<std::size_t>(
        static_cast<std::size_t>(seasons), budget / std::max<std::size_t>(1, perSeason));
    const double keptMb = static_cast<double>(keptSeasons * perSeason) / kMiB;
    const double boundMb = Mb(idleKb) + static_cast<double>(budgets) / kMiB;

    std::printf("%s\n", program.c_str());
    std::printf(
        "%d distinct seasons of %d episodes (site answer %.2f MB, service answer %.2f MB), "
        "%d clients at once; %d failed\n",
        seasons, episodes, static_cast<double>(SeasonAnswer(kFirstSeason, episodes).size()) / kMiB,
        static_cast<double>(answerBytes) / kMiB / std::max(1, seasons - failed.load()), clients,
        failed.load());
    std::printf("burst %.1fs, service CPU %.1fs\n", burst, burstCpu);
    std::printf(
        "RSS idle %.1f MB, peak %.1f MB, right after %.1f MB, settled (%ds later) %.1f MB\n",
        Mb(idleKb), Mb(peakKb), Mb(rightAfterKb), settleSeconds, Mb(settledKb));
    std::printf(
        "listings kept: %zu of %.2f MB as the service counts them = %.1f MB (budget %.0f MB); "
        "settled - idle - kept = %.1f MB\n",
        keptSeasons, static_cast<double>(perSeason) / kMiB, keptMb,
        static_cast<double>(budget) / kMiB, Mb(settledKb) - Mb(idleKb) - keptMb);
    std::printf("idle + the caches' budgets (listings, pages of lists, streams) = %.1f MB: %s\n",
                boundMb, Mb(settledKb) <= boundMb ? "settled within" : "settled OVER");
    return failed == 0 ? 0 : 1;
}
