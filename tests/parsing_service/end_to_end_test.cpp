// The program's own protocol client asks the built-in service, which asks a fake of the video
// site over loopback; the streams it names are downloaded with wget and joined with ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "app/background_threads.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "download/download_commands.h"
#include "net/http_client.h"
#include "os/process.h"
#include "parsing_service/service_host.h"
#include "service_client/parse_service.h"
#include "support/fake_http_server.h"
#include "support/fake_video_site.h"
#include "support/generated_media.h"
#include "support/memory_user_values.h"
#include "support/raw_tcp_client.h"
#include "support/raw_tcp_server.h"
#include "support/temp_dir.h"

namespace ferrodot::parsing {
namespace {

// Serves as the site address in the client's identity and, with a slash added, as the Referer of
// the downloads.
constexpr const char* kSiteUrl = "https://www.bilibili.com";

// Gives the exit code, -1 if the program could not be started or -2 if it is still running after
// 60 seconds, so that a comparison with 0 fails in each case.
int RunToEnd(const ProcessCommand& command) {
    auto child = ChildProcess::Start(command);
    if (!child) return -1;
    return child->WaitFor(std::chrono::seconds(60)).value_or(-2);
}

TEST(EndToEndTest, ASeasonEpisodeIsListedDownloadedAndJoinedThroughTheBuiltInService) {
    const test::GeneratedMedia& media = test::SharedMedia();
    // The media come from a server apart from the site, so the download requests can be checked on
    // their own.
    test::FakeHttpServer cdn;
    cdn.ServeFolder("/media/", media.folder);
    test::FakeVideoSite site;
    // Two episodes, the second marked 预告 (trailer). Only the first, cid 901, is given streams, as
    // it is the only one the service should list.
    site.AddSeason({.seasonId = 5,
                    .mediaId = 50,
                    .title = "测试番剧",
                    .total = 2,
                    .episodes = {{701, 801, "BV1aa411c7aa", 901, "1", "出发", ""},
                                 {702, 802, "BV1aa411c7ab", 902, "2", "预告", "预告"}}});
    test::FakeStreams streams;
    streams.video.push_back({80, 7, 1000, cdn.BaseUrl() + "/media/video.m4s", false});
    streams.audio.push_back({30280, 0, 192000, cdn.BaseUrl() + "/media/audio.m4s", false});
    site.SetStreams(901, streams);

    site::SiteEndpoints endpoints;
    endpoints.api = site.BaseUrl();
    endpoints.shortLinks = site.ShortLinkBase();
    // Declared before the host that uses it, so it is destroyed after it.
    BackgroundThreads threads;
    ServiceHost host(endpoints, "6.4", {}, threads);
    // Start comes before the uses of host.Endpoint() below; the preferences and the client's
    // identity must both be given that same endpoint.
    ASSERT_TRUE(host.Start(InProgramServerOptions()));

    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences preferences(store, userValues);
    preferences.UseEndpoint(host.Endpoint());
    // %2C is an encoded comma; the Cookie header checked below carries it decoded, as abc,def.
    preferences.SetCookieSetting("SESSDATA=abc%2Cdef");
    DefaultHttpClient http;
    const ParseService service(http, preferences,
                               ServiceIdentity{"Key0123456789abc", "6.4", "Ferrodot/6.4 (Test)",
                                               kSiteUrl, host.Endpoint()});

    const TypedAnswer<WorkAnswer> season = service.AutoSeason(service.SeasonPageAddress("5"), 80);
    ASSERT_TRUE(season.Ok()) << season.Message();
    EXPECT_TRUE(season.data.seasonValue);
    EXPECT_EQ(season.data.seasonId, "5");
    EXPECT_EQ(season.data.videos, 1);  // the trailer is skipped
    // The name is put together from the episode's number "1" and its title 出发.
    EXPECT_EQ(season.data.Entry(0).name, "第1话 出发");
    EXPECT_EQ(season.data.Entry(0).cid, "901");
    // The user's cookie reaches the site as the user set it (the site's own ids added).
    EXPECT_TRUE(site.RequestsTo("/pgc/view/web/season")
                    .at(0)
                    .Header("Cookie")
                    .starts_with("SESSDATA=abc,def;"));

    // Both tools must be installed; without them the test fails rather than being skipped.
    const std::string wget = FindProgram("wget", "");
    const std::string ffmpeg = FindProgram("ffmpeg", "");
    ASSERT_FALSE(wget.empty());
    ASSERT_FALSE(ffmpeg.empty());
    test::TempDir temp;
    for (const auto& [stream, file] :
         {std::pair{DashStream::Video, "video.m4s"}, std::pair{DashStream::Audio, "audio.m4s"}}) {
        SCOPED_TRACE(file);
        // Names the stream by season, episode number, quality and kind, so the service has to find
        // the CDN address itself. The 80 matches the video stream set up above.
        const std::string address = service.DirectStream("5", 1, 80, stream);
        EXPECT_EQ(RunToEnd(WgetCommand(wget, temp.path(), address, temp / file,
                                       std::string(kSiteUrl) + "/")),
                  0);
    }
    // The listing and the two stream requests all needed the season, yet the site was asked once.
    EXPECT_EQ(site.RequestsTo("/pgc/view/web/season").size(), 1u);  // kept for the downloads
    // The Referer is the one handed to WgetCommand and has to arrive at the CDN unchanged.
    for (const auto& request : cdn.Requests())
        EXPECT_EQ(request.Header("Referer"), std::string(kSiteUrl) + "/");

    const std::string joined = temp / "第1话 出发.mp4";
    // ASSERT, because the check of the stream types needs the joined file.
    ASSERT_EQ(RunToEnd(FfmpegCommand(ffmpeg, temp.path(), {temp / "video.m4s", temp / "audio.m4s"},
                                     CopyOptions(), joined)),
              0);
    EXPECT_EQ(test::StreamTypes(joined), "video,audio");
}

// The owner's stop reaches the site client inside the service: an answer waiting for a site
// that never replies ends at once, and so does the server.
TEST(EndToEndTest, TheOwnersStopEndsAnAnswerWaitingForTheSite) {
    // Shared with the fake site's handler and so declared before the server, to outlive it.
    std::atomic<bool> asked = false;
    std::atomic<bool> released = false;
    // Takes the request and then holds the connection without a reply until `released` is set.
    test::RawTcpServer stalledSite([&](int socket) {
        test::ReadHttpRequest(socket);
        asked = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    site::SiteEndpoints endpoints;
    endpoints.api = "http://127.0.0.1:" + std::to_string(stalledSite.port());
    BackgroundThreads threads;
    std::stop_source stop;
    // The token is handed over here, before the start; request_stop further down acts through it.
    ServiceHost host(endpoints, "6.4", stop.get_token(), threads);
    ServerOptions options = InProgramServerOptions();
    // The token becomes the first part of the path, as in the POST to /t0k3n/api/ below.
    options.pathToken = "t0k3n";
    ASSERT_TRUE(host.Start(options));
    test::RawTcpClient client(host.Port());
    // A raw client can send the request and go on without waiting for the answer. Content-Length
    // is taken from the body, so the two stay in step when the form changes.
    const std::string body = "do=auto&url=BV1xx411c7mD&get_video_url=0&cookie=";
    ASSERT_TRUE(client.Send("POST /t0k3n/api/ HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body));
    // Waits up to 500 times 10 ms, about 5 seconds, for the request to reach the site. A stop
    // before that would not test a waiting answer.
    for (int i = 0; i < 500 && !asked; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(asked);

    const auto stopping = std::chrono::steady_clock::now();
    // The stop is requested before host.Stop(), so the answer under way can give up; the time
    // measured covers both calls.
    stop.request_stop();
    host.Stop();
    const auto took = std::chrono::steady_clock::now() - stopping;
    // Set only after the time is taken, or the site letting go could pass for a working stop. It
    // has to be set all the same, as the handler loops until then.
    released = true;
    // The site request's own time-out is 15 s.
    EXPECT_LT(took, std::chrono::seconds(10)) << "the stop waited for the site";
    // The waiting client must see its connection closed, not left hanging.
    EXPECT_TRUE(client.WaitClosed(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace ferrodot::parsing
