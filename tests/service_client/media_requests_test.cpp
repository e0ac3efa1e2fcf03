// The requests for a video's extras: cover and chapters, danmaku, pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "app/preferences.h"
#include "app/settings_store.h"
#include "service_client/parse_service.h"
#include "service_client/recording_http_client.h"
#include "support/memory_user_values.h"
#include "support/raw_tcp_server.h"

namespace ferrodot {
namespace {

// GoogleTest builds a fresh fixture for each test, so the recorded requests start empty and at(0)
// is the test's own first request. The service is built from http and settings, so both must stay
// declared above it.
class MediaRequestsTest : public ::testing::Test {
  protected:
    // This body runs after the member initialisers, so the service already exists when the
    // endpoint is set. The addresses expected below start with endpoint.test, not builtin.test,
    // which holds only if the service looks the endpoint up when it is used.
    MediaRequestsTest() { settings.UseEndpoint("http://endpoint.test/api.php"); }

    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    test::RecordingHttpClient http;
    ParseService service{http, settings,
                         ServiceIdentity{.clientKey = "K",
                                         .clientVersion = "6.4",
                                         .userAgent = "Agent/1",
                                         .siteUrl = "https://site.test",
                                         .builtInEndpoint = "https://builtin.test/"}};
};

TEST_F(MediaRequestsTest, AddressesNameTheServicesOwnKindsWithEncodedIds) {
    // The distinct values pin the argument order: avid, bvid, cid, epid, ssid.
    EXPECT_EQ(service.MediaInfoAddress({"1", "BV1x", "2", "3", "4"}),
              "http://endpoint.test/api.php?do=media_info&avid=1&bvid=BV1x&cid=2&epid=3&ssid=4");
    // The & and = inside the id become %26 and %3D, so it stays one avid value and cannot add a
    // second do parameter. Empty ids keep their names with nothing after the equals sign.
    EXPECT_EQ(service.MediaInfoAddress({"1&do=update", "", "2", "", ""}),
              "http://endpoint.test/api.php?do=media_info&avid=1%26do%3Dupdate&bvid=&cid=2"
              "&epid=&ssid=");
    EXPECT_EQ(service.DanmakuAddress("7001"), "http://endpoint.test/api.php?do=danmaku&cid=7001");
}

TEST_F(MediaRequestsTest, MediaInfoIsReadOrNothing) {
    http.SetBody(R"({"code":200,"msg":"","data":{"cover":"https://i0.test/c.jpg","chapters":[
        {"from":0,"to":90,"title":"片头"},{"from":90,"to":1350.5,"title":"正片"}]}})");
    const auto details = service.FetchMediaInfo("http://endpoint.test/api.php?do=media_info");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->cover, "https://i0.test/c.jpg");
    ASSERT_EQ(details->chapters.size(), 2u);
    // The fraction must survive, so chapter times cannot be read as whole seconds.
    EXPECT_DOUBLE_EQ(details->chapters[1].to, 1350.5);
    EXPECT_EQ(details->chapters[1].title, "正片");
    EXPECT_EQ(http.Requests().at(0).method, 0);

    // A service without the kind answers an error; that is no extra, not a failure elsewhere.
    for (const char* body : {R"({"code":400,"msg":"不支持的请求类型"})", "", "<html>"}) {
        http.SetBody(body);
        EXPECT_FALSE(service.FetchMediaInfo("http://endpoint.test/x")) << body;
        EXPECT_FALSE(service.FetchDanmaku("http://endpoint.test/x")) << body;
    }
}

// A given year wins, and a date is kept only if it falls in that year and is written with
// two-digit month and day. Year 2019 with 1940-02-10 therefore gives 2019 and an empty date.
// Without a year, the first episode's date supplies both values; with no episodes either, the
// result is 0 and empty.
TEST(SeriesDetails, YearAndPremieredAreOneDate) {
    const struct {
        const char* data;
        int year;
        const char* premiered;
    } cases[] = {
        {R"("year":2019,"premiered":"2019-07-01","list":[{"aired":"2020-03-02"}])", 2019,
         "2019-07-01"},
        // A service without the date: the first episode's, when it is of that year.
        {R"("year":2019,"list":[{"aired":"2019-07-08"}])", 2019, "2019-07-08"},
        {R"("year":1940,"list":[{"aired":"2019-07-08"}])", 1940, ""},
        {R"("year":2019,"premiered":"1940-02-10")", 2019, ""},
        {R"("list":[{"aired":"2019-07-08"}])", 2019, "2019-07-08"},
        {R"("year":2019,"premiered":"2019-7-1")", 2019, ""},
        {R"("list":[])", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        JsonDocument json;
        // Each case holds only the members of data, and the braces around them are added here. A
        // failed parse ends the whole test, so later cases would not run.
        ASSERT_TRUE(json.Parse(std::string(R"({"code":200,"data":{)") + c.data + "}}"));
        const SeriesDetails details = ReadSeriesDetails(json);
        EXPECT_EQ(details.year, c.year);
        EXPECT_EQ(details.premiered, c.premiered);
    }
}

// Bad values are replaced one by one and the comment itself stays, so three entries in give three
// out.
TEST_F(MediaRequestsTest, DanmakuValuesAreKeptInRange) {
    http.SetBody(R"({"code":200,"data":[
        {"time":1.5,"mode":1,"size":25,"color":16777215,"text":"前排"},
        {"time":2,"mode":5,"size":1e9,"color":-1,"text":"坏值"},
        {"time":"x","mode":null,"text":"缺值"}]})");
    const auto comments = service.FetchDanmaku("http://endpoint.test/api.php?do=danmaku&cid=1");
    ASSERT_TRUE(comments);
    ASSERT_EQ(comments->size(), 3u);
    EXPECT_EQ((*comments)[0].text, "前排");
    EXPECT_EQ((*comments)[0].color, 0xFFFFFFu);
    EXPECT_EQ((*comments)[1].mode, 5);
    // A size of 1e9 is cut to 1000, and the colour -1 below becomes white, 0xFFFFFF.
    EXPECT_EQ((*comments)[1].size, 1000);
    EXPECT_EQ((*comments)[1].color, 0xFFFFFFu);
    EXPECT_EQ((*comments)[2].mode, 0);
}

TEST_F(MediaRequestsTest, PicturesAreJpegOrPngFromTheWebOnly) {
    // The bytes decide the kind of picture. The explicit length counts four marker bytes and the
    // five characters after them; the PNG below has eight signature bytes and three dots.
    http.SetBody(std::string("\xFF\xD8\xFF\xE0 jpeg", 9));
    EXPECT_TRUE(service.FetchPicture("https://i0.test/c.jpg"));
    EXPECT_EQ(http.Requests().back().extraHeaders, "user-agent: Agent/1");
    http.SetBody(std::string("\x89PNG\r\n\x1A\n...", 11));
    EXPECT_TRUE(service.FetchPicture("http://i0.test/c.png"));
    http.SetBody("<html>not found</html>");
    // The address still ends in .jpg, but the body is HTML, so the ending does not help.
    EXPECT_FALSE(service.FetchPicture("https://i0.test/c.jpg"));
    // The count is taken before the two refused addresses and must not move, which shows they are
    // turned away before any request is made.
    const std::size_t asked = http.Requests().size();
    EXPECT_FALSE(service.FetchPicture("file:///etc/passwd"));
    EXPECT_FALSE(service.FetchPicture("//i0.test/c.jpg"));
    EXPECT_EQ(http.Requests().size(), asked);
}

TEST_F(MediaRequestsTest, EveryExtraIsFetchedWithinTheExtrasLimits) {
    // The results are discarded because only the options handed to the HTTP client matter here.
    const std::function<void()> fetches[] = {
        [&] { (void)service.FetchPicture("https://i0.test/c.jpg"); },
        [&] { (void)service.FetchMediaInfo("http://endpoint.test/api.php?do=media_info"); },
        [&] { (void)service.FetchDanmaku("http://endpoint.test/api.php?do=danmaku&cid=1"); },
    };
    // The second set is one second in total, 4096 bytes per second and a two-second low-speed
    // window. It shows that the limits come from SetExtraFetchLimits and are not fixed in each
    // fetch.
    for (const ExtraFetchLimits& limits : {ExtraFetchLimits{}, ExtraFetchLimits{1, 4096, 2}}) {
        service.SetExtraFetchLimits(limits);
        for (std::size_t i = 0; i < std::size(fetches); ++i) {
            fetches[i]();
            const HttpRequestOptions sent = http.Requests().back();
            EXPECT_EQ(sent.timeoutSeconds, limits.totalSeconds) << i;
            EXPECT_EQ(sent.lowSpeedBytesPerSecond, limits.lowSpeedBytesPerSecond) << i;
            EXPECT_EQ(sent.lowSpeedSeconds, limits.lowSpeedSeconds) << i;
        }
    }
    // A slow extra costs seconds, not minutes.
    EXPECT_LE(ExtraFetchLimits{}.totalSeconds, 15);
    EXPECT_GT(ExtraFetchLimits{}.lowSpeedBytesPerSecond, 1);
}

TEST(MediaRequestsTrickleTest, ACoverThatTricklesInEndsWithinItsLimit) {
    // The real PNG signature matters: the refusal should come from the time limits, not from the
    // check of the picture's bytes. With 24 zero bytes after it the picture is 32 bytes long,
    // about half a minute at one byte a second.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(24, '\0');
    // Both flags and the picture are captured by reference in the server's handler, so they are
    // declared before the server and destroyed after it.
    std::atomic<bool> done = false;
    std::atomic<std::size_t> sent = 0;
    test::RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                   std::to_string(png.size()) + "\r\n\r\n");
        for (char byte : png) {
            // The loop ends when a write fails or when the test sets done.
            if (done || !test::WriteAll(socket, std::string(1, byte))) break;
            ++sent;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    DefaultHttpClient http;
    ParseService service(http, settings,
                         ServiceIdentity{.clientKey = "K",
                                         .clientVersion = "6.4",
                                         .userAgent = "Agent/1",
                                         .siteUrl = "https://site.test",
                                         .builtInEndpoint = "https://builtin.test/"});
    // One byte a second is far below 1024, so the transfer breaks the low-speed limit as well as
    // the one-second total.
    service.SetExtraFetchLimits(
        {.totalSeconds = 1, .lowSpeedBytesPerSecond = 1024, .lowSpeedSeconds = 1});

    EXPECT_FALSE(
        service.FetchPicture("http://127.0.0.1:" + std::to_string(server.port()) + "/cover.png"));
    // Ended long before the whole picture trickled in.
    EXPECT_LT(sent.load(), png.size());
    // Lets a handler still in its loop leave after at most one more sleep.
    done = true;
}

// An empty field means nothing is sent for it. AVC and mp4 are the defaults and come out empty,
// and HEVC is lowered to hevc. The unlisted codec vp9 also comes out empty, while flv beside it is
// kept, so the two fields are judged separately.
TEST(StreamWishes, OnlyChoicesOtherThanTheDefaultsAreSent) {
    EXPECT_EQ(WishesOf("AVC", "mp4"), StreamWishes{});
    EXPECT_EQ(WishesOf("", ""), StreamWishes{});
    EXPECT_EQ(WishesOf("HEVC", "mp4"), (StreamWishes{"hevc", ""}));
    EXPECT_EQ(WishesOf("av1", "mkv"), (StreamWishes{"av1", "mkv"}));
    EXPECT_EQ(WishesOf("vp9", "flv"), (StreamWishes{"", "flv"}));
}

TEST_F(MediaRequestsTest, WishesGoBeforeTheClientFieldsSoTheCookieStaysLast) {
    // The setting is stored percent-encoded and sent decoded, as a=b, with its equals sign bare.
    settings.SetCookieSetting("a%3Db");
    (void)service.AutoStreams("x", 2, 120, false, {"hevc", "mkv"});
    // The url value is percent-encoded even for a plain letter: x is byte 0x78, hence %78. In this
    // body only mirror=0 follows the cookie, and in the address below nothing does.
    EXPECT_EQ(http.Requests().at(0).bodyText,
              "do=auto&url=%78&p=2&qn=120&type=dash&codec=hevc&container=mkv&clientkey=K"
              "&client=6.4&cookie=a=b&mirror=0");
    // The id 9 becomes a page address under the fixture's siteUrl, ending in ss9. The empty
    // container wish leaves its field out altogether instead of sending it blank.
    EXPECT_EQ(service.DirectStream("9", 1, 80, DashStream::Audio, {"av1", ""}),
              "http://endpoint.test/api.php?do=auto_url_direct&url=https://site.test/bangumi/play/"
              "ss9&p=1&qn=80&type=dash&dash=audio&codec=av1&clientkey=K&client=6.4&cookie=a=b");
}

}  // namespace
}  // namespace ferrodot
