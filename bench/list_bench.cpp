// Reads a favourites folder of thousands of videos through the built-in parsing service, page by
// page as the program's link parsing does, from a fake of the video site on loopback; prints the
// time and the memory it took.
//   list_bench [videos=5000] [paced=1]
// With paced=0 the service does not space the list pages out, which leaves the program's own cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "parsing_service/protocol_handler.h"
#include "parsing_service/service_host.h"
#include "parsing_service/service_server.h"
#include "service_client/list_page.h"
#include "service_client/parse_service.h"
#include "service_client/video_list.h"
#include "site/bv_id.h"
#include "site/site_client.h"
#include "support/fake_video_lists.h"
#include "support/fake_video_site.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace {

using namespace ferrodot;
using Steady = std::chrono::steady_clock;

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return 0;
}

// Pages come as fast as the fake site answers them.
class NoWaitBackOff final : public site::BackOff {
  public:
    bool Wait(std::chrono::milliseconds, const std::stop_token&) override { return true; }
};

double Seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const bool paced = argc > 2 ? std::atoi(argv[2]) != 0 : true;

    // The folder: one video in fifty is gone, as the site shows deleted ones.
    test::FakeVideoSite site;
    test::FakeVideoLists lists{site};
    std::vector<test::FakeListVideo> videos;
    videos.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::int64_t aid = 170001 + i;
        const std::string title = "收藏的视频 第" + std::to_string(i + 1) + "个";
        test::FakeListVideo video{aid, site::AvToBv(aid), title, {{900000 + aid, title, 300}}};
        video.gone = i % 50 == 49;
        videos.push_back(std::move(video));
    }
    lists.SetFavourites(345, "很大的收藏夹", videos);
    videos.clear();
    videos.shrink_to_fit();

    // The built-in service as the program runs it, against the fake site.
    BackgroundThreads threads;
    site::SiteEndpoints endpoints;
    endpoints.api = site.BaseUrl();
    DefaultHttpClient siteHttp;
    SystemClock clock;
    site::SleepingBackOff sleeping;
    NoWaitBackOff noWait;
    site::SiteClient siteClient(siteHttp, endpoints, std::string(site::kBrowserUserAgent), clock,
                                paced ? static_cast<site::BackOff&>(sleeping) : noWait);
    parsing::ProtocolHandler handler(siteClient, clock);
    parsing::ServiceServer server(handler, threads);
    if (!server.Start(parsing::InProgramServerOptions())) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }

    // The program's side: its service client and list reading.
    test::TempDir temp;
    SettingsStore settings(temp / "ferrodot.ini");
    test::MemoryUserValues userValues;
    Preferences shared(settings, userValues);
    shared.UseEndpoint(server.Endpoint());
    DefaultHttpClient http;
    const ParseService service(
        http, shared, ServiceIdentity{"Key0123456789abc", "6.4", "UA", endpoints.site, ""});
    VideoList list;

    const std::string link = "https://space.bilibili.com/9/favlist?fid=345";
    const long startKb = StatusKb("VmRSS");
    const auto start = Steady::now();
    Steady::duration firstPage{};
    long firstPageKb = 0;
    long long pages = 0;
    long long shown = 0;
    for (long long next = 1; next > 0;) {
        const TypedAnswer<WorkAnswer> answer = service.AutoListingPage(link, 80, next);
        if (!answer.Ok()) {
            std::fprintf(stderr, "page %lld failed: %s\n", next, answer.Message().c_str());
            return 1;
        }
        const ListPageAnswer& page = answer.data.list;
        std::vector<VideoRow> rows = ListPageRows(page, shown + 1, true);
        shown += static_cast<long long>(rows.size());
        if (next == 1) {
            list.Replace(std::move(rows));
            firstPage = Steady::now() - start;
            firstPageKb = StatusKb("VmRSS");
        } else {
            list.Append(rows);
        }
        ++pages;
        if (pages % 50 == 0) {
            std::printf("  page %4lld: %6lld rows, %7.2fs, RSS %+.1f MB\n", pages, shown,
                        Seconds(Steady::now() - start),
                        static_cast<double>(StatusKb("VmRSS") - startKb) / 1024.0);
        }
        next = page.nextPage;
    }
    const auto total = Steady::now() - start;
    server.Stop();

    std::printf("favourites folder of %d videos (%d gone), %s\n", count, count / 50,
                paced ? "pages paced as the site client paces them" : "pages not paced");
    std::printf("rows shown %lld in %lld pages; first page after %.3fs, all after %.2fs\n", shown,
                pages, Seconds(firstPage), Seconds(total));
    std::printf("per page %.1f ms\n", Seconds(total) * 1000.0 / static_cast<double>(pages));
    const long endKb = StatusKb("VmRSS");
    std::printf(
        "RSS before reading %.1f MB, after the first page %.1f MB, after the last %.1f MB, "
        "peak %.1f MB; %.2f KB a row after the first page\n",
        static_cast<double>(startKb) / 1024.0, static_cast<double>(firstPageKb) / 1024.0,
        static_cast<double>(endKb) / 1024.0, static_cast<double>(StatusKb("VmHWM")) / 1024.0,
        static_cast<double>(endKb - firstPageKb) /
            static_cast<double>(std::max(1LL, shown - (shown > 0 ? 20 : 0))));
    return shown == count - count / 50 ? 0 : 1;
}
