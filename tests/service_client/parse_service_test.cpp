/*
 * Checks which requests a ParseService sends and how replies are read. The fixture joins the
 * service to a recording HTTP client, so a test calls a method and then inspects the recorded URL,
 * method, body, headers, stop token and time-out. One test instead runs the real client against a
 * local TCP server, to see a stop cut off a slow answer. The JudgeAnswer and AnswerFields tests
 * need no service: they feed literals to free functions. Settings must be changed before the call
 * they should affect, because a request takes the endpoint and cookie that are set when it is
 * made.
 */
#include "service_client/parse_service.h"
#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "app/preferences.h"
#include "net/http_client.h"
#include "service_client/answer_fields.h"
#include "service_client/recording_http_client.h"
#include "support/memory_user_values.h"
#include "support/raw_tcp_server.h"

namespace ferrodot {
namespace {

// These values reappear literally in the expected requests: the key as clientkey, the version as
// client, the site as the start of page addresses. The built-in endpoint differs from the one in
// the settings, so a test can tell which of the two was used.
ServiceIdentity TestIdentity() {
    return ServiceIdentity{
        .clientKey = "Key0123456789abc",
        .clientVersion = "6.4",
        .userAgent = "Ferrodot/6.4 (Test OS)",
        .siteUrl = "https://site.test",
        .builtInEndpoint = "https://builtin.test/api.php",
    };
}

class ParseServiceTest : public ::testing::Test {
  protected:
    // The body runs after the members, the service included, are built; the service still sees
    // both values because it reads the settings per request. The cookie is set percent-encoded and
    // sent decoded: %3D becomes = and %2C a comma, giving SESSDATA=x,y.
    ParseServiceTest() {
        settings.UseEndpoint("http://endpoint.test/api.php");
        settings.SetCookieSetting("SESSDATA%3Dx%2Cy");
    }

    // An ASSERT macro can't be used in a function that returns a value, so a wrong count is only
    // recorded as a failure. The fallback to default options then keeps front() from being called
    // on an empty vector.
    HttpRequestOptions OnlyRequest() const {
        const auto requests = http.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? HttpRequestOptions{} : requests.front();
    }

    // Order matters: the preferences are built from the store and user values, and the service
    // from the client and preferences, so each must be declared after what it refers to.
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    test::RecordingHttpClient http;
    ParseService service{http, settings, TestIdentity()};
};

// The texts are borrowed pointers, so a std::string behind one, such as the endpoint in the test
// below, has to outlive the table.
struct FormCase {
    const char* name;
    std::function<void(const ParseService&)> send;
    const char* url;
    const char* body;
    const char* headers;
};

TEST_F(ParseServiceTest, FormRequestsPostTheirParametersInOrder) {
    const char* agent = "user-agent: Ferrodot/6.4 (Test OS)";
    const char* cookie = "&cookie=SESSDATA=x,y";
    const std::string endpoint = "http://endpoint.test/api.php";
    // In form bodies even plain letters are percent-encoded and a blank becomes a plus, so "a b"
    // gives %61+%62. Non-ASCII text goes out as GBK bytes: the two characters in the streams case
    // become CA D3 and C6 B5, not their UTF-8 form.
    const FormCase cases[] = {
        {"listing", [](const ParseService& s) { (void)s.AutoListing("a b", 80); }, endpoint.c_str(),
         "do=auto&url=%61+%62&qn=80&type=dash&get_video_url=0&clientkey=Key0123456789abc"
         "&client=6.4",
         agent},
        {"season", [](const ParseService& s) { (void)s.AutoSeason(s.SeasonPageAddress("9"), 64); },
         endpoint.c_str(),
         "do=auto&url=%68%74%74%70%73%3A%2F%2F%73%69%74%65%2E%74%65%73%74%2F%62%61%6E%67%75%6D%69"
         "%2F%70%6C%61%79%2F%73%73%39&qn=64&type=dash&clientkey=Key0123456789abc&client=6.4",
         agent},
        {"streams", [](const ParseService& s) { (void)s.AutoStreams("视频", 3, 116, true); },
         endpoint.c_str(),
         "do=auto&url=%CA%D3%C6%B5&p=3&qn=116&type=dash&clientkey=Key0123456789abc&client=6.4",
         agent},
        {"streams without mirror",
         [](const ParseService& s) { (void)s.AutoStreams("x", 1, 16, false); }, endpoint.c_str(),
         "do=auto&url=%78&p=1&qn=16&type=dash&clientkey=Key0123456789abc&client=6.4", agent},
    };
    // Matched to the cases by index, so a case added above needs its tail here. The mirror flag
    // follows the cookie and appears only for AutoStreams, as 1 for true and 0 for false.
    const char* tails[] = {cookie, cookie, "&cookie=SESSDATA=x,y&mirror=1",
                           "&cookie=SESSDATA=x,y&mirror=0"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // A new recorder for each case keeps the count at one request; the endpoint and cookie
        // still come from the fixture's settings.
        test::RecordingHttpClient recorder;
        ParseService fresh(recorder, settings, TestIdentity());
        cases[i].send(fresh);
        const auto requests = recorder.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].url, cases[i].url);
        // Forms carry method 1 and the plain GET further down carries 0.
        EXPECT_EQ(requests[0].method, 1);
        EXPECT_EQ(requests[0].bodyText, std::string(cases[i].body) + tails[i]);
        EXPECT_EQ(requests[0].extraHeaders, cases[i].headers);
        EXPECT_TRUE(requests[0].bodyBytes.empty());
    }
}

// The settings name another endpoint here, yet UpdateInfo ignores it. The form holds just the one
// parameter: no client key, version or cookie.
TEST_F(ParseServiceTest, UpdateGoesToTheBuiltInEndpointWithoutAgent) {
    (void)service.UpdateInfo();
    const auto request = OnlyRequest();
    EXPECT_EQ(request.url, "https://builtin.test/api.php");
    EXPECT_EQ(request.method, 1);
    EXPECT_EQ(request.bodyText, "do=update");
    EXPECT_EQ(request.extraHeaders, "");
}

TEST_F(ParseServiceTest, EmptyCookieEndsTheFormWithAnEmptyValue) {
    settings.SetCookieSetting("");
    (void)service.AutoListing("x", 80);
    const std::string body = OnlyRequest().bodyText;
    // "&cookie=" is 8 characters long, so comparing the last 8 shows that nothing follows the
    // equals sign.
    EXPECT_EQ(body.substr(body.size() - 8), "&cookie=");
}

TEST_F(ParseServiceTest, AddressesCarryTheirParametersUnencodedWhereTheyShould) {
    // The number 123 is turned into a page address with "ss" in front, and that address goes into
    // the query unescaped. The cookie stays last here too.
    EXPECT_EQ(service.DirectStream("123", 4, 80, DashStream::Video),
              "http://endpoint.test/api.php?do=auto_url_direct&url=https://site.test/bangumi/play/"
              "ss123&p=4&qn=80&type=dash&dash=video&clientkey=Key0123456789abc&client=6.4"
              "&cookie=SESSDATA=x,y");
    EXPECT_NE(service.DirectStream("123", 4, 80, DashStream::Audio).find("&dash=audio&"),
              std::string::npos);

    // This text has characters that the address encoding treats differently from the form
    // encoding: letters, dots and parentheses stay as they are, a blank becomes a plus, and the
    // tilde becomes %7E.
    const std::string sub = "https://s.test/a b(1)~.json";
    EXPECT_EQ(service.SubtitleSrt(sub, "zh-Hans", true),
              "http://endpoint.test/api.php?do=subtitles2srt&url="
              "https%3A%2F%2Fs.test%2Fa+b(1)%7E.json");
    // The conversion flag needs both the zh-Hant language and a true last argument; with either
    // one missing the parameter is left out altogether rather than sent as 0.
    EXPECT_EQ(service.SubtitleSrt(sub, "zh-Hant", true),
              service.SubtitleSrt(sub, "zh-Hans", true) + "&zht2zhs=1");
    EXPECT_EQ(service.SubtitleSrt(sub, "zh-Hant", false).find("zht2zhs"), std::string::npos);
}

TEST_F(ParseServiceTest, SubtitleListIsAPlainGet) {
    http.SetBody(R"({"code":200.5,"data":[]})");
    // The five strings fill avid, bvid, cid, epid and ssid in that order, as the expected address
    // shows.
    const TypedAnswer<std::vector<SubtitleEntry>> answer =
        service.SubtitleList({"1", "BV1x", "2", "3", "4"});
    const auto request = OnlyRequest();
    EXPECT_EQ(request.url,
              "http://endpoint.test/api.php?do=get_subtitles&avid=1&bvid=BV1x&cid=2&epid=3&ssid=4");
    EXPECT_EQ(request.method, 0);
    EXPECT_EQ(request.extraHeaders, "");
    EXPECT_TRUE(answer.Ok());  // the integer part of the code is compared
}

// The second call goes to the new address without the service being rebuilt, while AtEndpoint
// yields a service that keeps its own address whatever the settings say.
TEST_F(ParseServiceTest, EndpointIsReadAtEachRequest) {
    (void)service.AutoListing("x", 80);
    settings.UseEndpoint("http://other.test/");
    (void)service.AutoListing("x", 80);
    (void)service.AtEndpoint("http://fixed.test/").AutoListing("x", 80);
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].url, "http://endpoint.test/api.php");
    EXPECT_EQ(requests[1].url, "http://other.test/");
    EXPECT_EQ(requests[2].url, "http://fixed.test/");
}

TEST_F(ParseServiceTest, EveryRequestCanBeCancelledAndHasATotalTimeOut) {
    std::stop_source closing;
    service.SetStopToken(closing.get_token());
    // Made after SetStopToken, so it carries the token along; the loop below would fail for it
    // otherwise.
    const ParseService pinned = service.AtEndpoint("http://other.test/api.php");
    const std::function<void(const ParseService&)> requests[] = {
        [](const ParseService& s) { (void)s.AutoListing("BV1", 80); },
        [](const ParseService& s) { (void)s.AutoSeason("https://site.test/bangumi/play/ss1", 80); },
        [](const ParseService& s) { (void)s.AutoStreams("BV1", 1, 80, false); },
        [](const ParseService& s) {
            (void)s.SubtitleList({"1", "BV1", "2", "3", "4"});
        },
        [](const ParseService& s) { s.FetchSubtitleSrt(s.SubtitleSrt("http://s/1", "en", false)); },
        [](const ParseService& s) { (void)s.UpdateInfo(); },
    };
    // Six kinds of request through two services give the 12 recorded ones checked below.
    for (const auto& send : requests) {
        send(service);
        send(pinned);
    }
    const auto sent = http.Requests();
    ASSERT_EQ(sent.size(), 12u);
    for (const HttpRequestOptions& options : sent) {
        // Two stop tokens are equal when they share one stop state, so this proves that a
        // request_stop on closing reaches the request.
        EXPECT_TRUE(options.stop == closing.get_token()) << options.url;
        EXPECT_EQ(options.timeoutSeconds, kServiceRequestSeconds) << options.url;
    }
}

// A task's copy asks with the task's own stop, also at another endpoint; the original keeps its.
TEST_F(ParseServiceTest, ACopyWithAStopEndsItsRequestsWithThatStop) {
    std::stop_source closing;
    std::stop_source task;
    service.SetStopToken(closing.get_token());
    // WithStop leaves the service it is called on unchanged, which the third request below
    // confirms.
    const ParseService own = service.WithStop(task.get_token());
    (void)own.AutoListing("BV1", 80);
    (void)own.AtEndpoint("http://other.test/api.php").AutoStreams("BV1", 1, 80, false);
    (void)service.AutoListing("BV1", 80);
    const auto sent = http.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].stop == task.get_token());
    // This request went through a copy of a copy: AtEndpoint has to pass on the task's stop, not
    // the one the original service was given.
    EXPECT_TRUE(sent[1].stop == task.get_token());
    EXPECT_TRUE(sent[2].stop == closing.get_token());
}

TEST(ParseServiceCancelTest, ClosingEndsAnAnswerThatTricklesInForever) {
    // Declared before the server, whose handler uses both flags by reference, so that they outlive
    // it.
    std::atomic<bool> asked = false, done = false;
    std::stop_source closing;
    test::RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        asked = true;
        // The header promises 1000 bytes, but the loop adds one blank a second, at most 300 after
        // the brace. The answer therefore never completes, and the connection never falls silent
        // for long either.
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{");
        for (int i = 0; i < 300 && !done && test::WriteAll(socket, " "); ++i)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    DefaultHttpClient http;
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    settings.UseEndpoint("http://127.0.0.1:" + std::to_string(server.port()) + "/api");
    ParseService service(http, settings, TestIdentity());
    service.SetStopToken(closing.get_token());
    // Waits until the request has reached the server, so that the stop arrives during the exchange
    // and not before it begins.
    std::thread closer([&] {
        while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        closing.request_stop();
    });

    const auto start = std::chrono::steady_clock::now();
    const TypedAnswer<WorkAnswer> answer = service.AutoListing("BV1", 80);
    const auto took = std::chrono::steady_clock::now() - start;
    closer.join();
    // Ends the handler's loop; without it the server could go on writing until a write fails or
    // the 300 rounds are over.
    done = true;
    // A cancelled request looks to the caller like one that brought no body.
    EXPECT_EQ(answer.status, AnswerStatus::Empty);
    // Well under the 300 seconds the server is prepared to keep sending, so only a stop that
    // really interrupts the transfer passes.
    EXPECT_LT(took, std::chrono::seconds(10)) << "the request outlived the closing";
}

TEST(JudgeAnswerTest, ChecksBodyThenJsonThenCode) {
    const struct {
        const char* body;
        // Expected status under the default rule, which accepts codes very near 200: 199.99999996
        // passes, 199.9999 doesn't.
        AnswerStatus tolerance;
        // Expected status under CodeRule::IntegerPart, which cuts off the fraction: 200.7 becomes
        // 200 and passes, 199.99999996 becomes 199 and fails. The huge 1e308 must be refused by
        // both rules.
        AnswerStatus integerPart;
    } cases[] = {
        {"", AnswerStatus::Empty, AnswerStatus::Empty},
        {"<html>502</html>", AnswerStatus::NotJson, AnswerStatus::NotJson},
        {R"({"code":200})", AnswerStatus::Ok, AnswerStatus::Ok},
        {R"({"code":200.00000005})", AnswerStatus::Ok, AnswerStatus::Ok},
        {R"({"code":199.99999996})", AnswerStatus::Ok, AnswerStatus::BadCode},
        {R"({"code":200.7})", AnswerStatus::BadCode, AnswerStatus::Ok},
        {R"({"code":201})", AnswerStatus::BadCode, AnswerStatus::BadCode},
        {R"({"code":199.9999})", AnswerStatus::BadCode, AnswerStatus::BadCode},
        {R"({"msg":"no code"})", AnswerStatus::BadCode, AnswerStatus::BadCode},
        {R"({"code":1e308})", AnswerStatus::BadCode, AnswerStatus::BadCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(JudgeAnswer(c.body).status, c.tolerance);
        EXPECT_EQ(JudgeAnswer(c.body, CodeRule::IntegerPart).status, c.integerPart);
    }
}

TEST(JudgeAnswerTest, FailedCodeKeepsTheMessage) {
    const ServiceAnswer answer = JudgeAnswer(R"({"code":403,"msg":"请先登录"})");
    EXPECT_EQ(answer.status, AnswerStatus::BadCode);
    EXPECT_EQ(answer.Message(), "请先登录");
}

TEST(JudgeAnswerTest, AFailureMayAskTheClientToWait) {
    using std::chrono::seconds;
    const struct {
        const char* body;
        // The wait is held between 1 and 3600 seconds: 0.5 is raised to 1 and 1e12 lowered to
        // 3600. A negative or absent value means no wait at all.
        std::optional<seconds> wait;
    } cases[] = {
        {R"({"code":-352,"msg":"请求被风控拦截","retry_after":60})", seconds(60)},
        {R"({"code":412,"msg":"x","retry_after":0.5})", seconds(1)},
        {R"({"code":412,"msg":"x","retry_after":1e12})", seconds(3600)},
        {R"({"code":412,"msg":"x","retry_after":-5})", std::nullopt},
        {R"({"code":412,"msg":"x","retry_after":"60"})", seconds(60)},  // read as numbers are
        {R"({"code":412,"msg":"x"})", std::nullopt},
        // Only a failure waits: a success with the field is a success.
        {R"({"code":200,"msg":"","retry_after":60,"data":{}})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeAnswer(c.body).RetryAfter(), c.wait) << c.body;
}

// Apart from an empty body, only code 500 marks a subtitle as unusable. Another code, such as 404,
// still counts as usable, and so does text that isn't JSON.
TEST_F(ParseServiceTest, SubtitleBodiesAreJudgedByCode500Only) {
    EXPECT_FALSE(IsUsableSubtitle(""));
    EXPECT_FALSE(IsUsableSubtitle(R"({"code":500,"msg":"x"})"));
    EXPECT_TRUE(IsUsableSubtitle(R"({"code":404})"));
    EXPECT_TRUE(IsUsableSubtitle("1\r\n00:00:01,000 --> 00:00:02,000\r\nhi\r\n"));

    // The explicit length keeps the embedded zero byte, at which a plain C string would end. The 8
    // covers the seven bytes written here plus the literal's own terminator.
    const std::string srt("1\r\n\xff\xfe\0x", 8);
    http.SetBody(srt);
    EXPECT_EQ(service.FetchSubtitleSrt("http://endpoint.test/?do=subtitles2srt&url=x"), srt);
    // Has to come before the second fetch, since OnlyRequest expects exactly one recorded request.
    EXPECT_EQ(OnlyRequest().extraHeaders, "");
    http.SetBody(R"({"code":500})");
    EXPECT_EQ(service.FetchSubtitleSrt("http://endpoint.test/?do=subtitles2srt&url=x"),
              std::nullopt);
}

TEST(AnswerFieldsTest, StreamsAreDashUnlessAMirrorIsOffered) {
    JsonDocument json;
    ASSERT_TRUE(json.Parse(R"({"code":200,"data":{"title":"T",
        "dash":{"video":{"url":"v"},"audio":{"url":"a"}},
        "subtitles":[{"lan":"en","subtitle_url":"e"},{"lan":"zh-Hans","subtitle_url":"s"}]}})"));
    StreamAnswer dash = ReadStreams(json);
    EXPECT_FALSE(dash.mirror);
    EXPECT_EQ(dash.title, "T");
    EXPECT_EQ(dash.videoUrl, "v");
    EXPECT_EQ(dash.audioUrl, "a");
    ASSERT_EQ(dash.subtitles.size(), 2u);
    EXPECT_EQ(dash.subtitles[1].lan, "zh-Hans");
    EXPECT_EQ(dash.subtitles[1].subtitleUrl, "s");

    // The same document is parsed again; the empty audio address and subtitle list below also show
    // that nothing of the first answer remains.
    ASSERT_TRUE(json.Parse(R"({"data":{"mirror":"m","dash":{"video":{"url":"v"}}}})"));
    StreamAnswer mirror = ReadStreams(json);
    EXPECT_TRUE(mirror.mirror);
    // The mirror address wins over the DASH video address "v", although both are present.
    EXPECT_EQ(mirror.videoUrl, "m");
    EXPECT_EQ(mirror.audioUrl, "");
    EXPECT_TRUE(mirror.subtitles.empty());
}

TEST(AnswerFieldsTest, ListEntriesAndHostileNumbers) {
    JsonDocument json;
    ASSERT_TRUE(json.Parse(
        R"({"data":{"list":[{"name":"a","cid":11,"avid":"22","bvid":"BV3","episode_id":44}]}})"));
    // Ids come out as text whether the JSON holds a number or a string: 11 and "22" are both
    // accepted.
    const ListEntry entry = ReadListEntry(json, 0);
    EXPECT_EQ(entry.name, "a");
    EXPECT_EQ(entry.cid, "11");
    EXPECT_EQ(entry.avid, "22");
    EXPECT_EQ(entry.bvid, "BV3");
    EXPECT_EQ(entry.episodeId, "44");
    // The list has one entry, so index 5 is past its end and gives empty fields instead of an
    // error.
    EXPECT_EQ(ReadListEntry(json, 5).cid, "");

    // The fraction is cut off towards zero, the second argument limits the size in both
    // directions, and NaN becomes 0. Converting a double such as 1e300 straight to an integer type
    // would be undefined behaviour.
    EXPECT_EQ(ClampedInteger(3.9, 100), 3);
    EXPECT_EQ(ClampedInteger(-0.5, 100), 0);
    EXPECT_EQ(ClampedInteger(1e300, 100), 100);
    EXPECT_EQ(ClampedInteger(-1e300, 100), -100);
    EXPECT_EQ(ClampedInteger(std::nan(""), 100), 0);
}

}  // namespace
}  // namespace ferrodot
