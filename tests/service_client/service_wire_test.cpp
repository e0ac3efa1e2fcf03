/*
 * Runs a ParseService with the real HTTP client against a fake parsing service, to check what
 * arrives on the wire and what the caller gets back. A test scripts the reply for one value of the
 * "do" parameter, makes the call, then looks at the result or at the requests the fake has kept.
 * The failure cases cover unreachable servers, error statuses, oversized bodies and unusable
 * content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "service_client/parse_service.h"
#include "support/fake_parsing_service.h"
#include "support/memory_user_values.h"

namespace ferrodot {
namespace {

using Names = std::vector<std::string>;

class ServiceWireTest : public ::testing::Test {
  protected:
    ServiceWireTest() {
        preferences.UseEndpoint(fake.Endpoint());
        preferences.SetCookieSetting("a%3Db");
    }

    // Comes first because the service's identity below asks it for its endpoint. That address also
    // serves as the built-in endpoint, so UpdateInfo reaches the fake too.
    test::FakeParsingService fake;
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences preferences{store, userValues};
    DefaultHttpClient http;
    ParseService service{http, preferences,
                         ServiceIdentity{"Key0123456789abc", "6.4", "Ferrodot/6.4 (Test OS)",
                                         "https://s.test", fake.Endpoint()}};
};

TEST_F(ServiceWireTest, FormRequestsArriveAsUrlEncodedPostsWithTheUserAgent) {
    fake.Answer("auto", R"({"code":200,"data":{"title":"T"}})");
    const TypedAnswer<WorkAnswer> answer = service.AutoListing("a b", 80);
    ASSERT_TRUE(answer.Ok());
    EXPECT_EQ(answer.data.title, "T");

    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const test::ServiceRequest& request = requests[0];
    EXPECT_EQ(request.raw.method, "POST");
    // The parameters travel in the body alone; nothing is added to the address.
    EXPECT_EQ(request.raw.query, "");
    EXPECT_EQ(request.raw.body,
              "do=auto&url=%61+%62&qn=80&type=dash&get_video_url=0&clientkey=Key0123456789abc"
              "&client=6.4&cookie=a=b");
    EXPECT_EQ(request.raw.Header("User-Agent"), "Ferrodot/6.4 (Test OS)");
    EXPECT_EQ(request.raw.Header("Content-Type"), "application/x-www-form-urlencoded");
}

// The order is part of what is checked, so the names are compared as a sequence and not as a set.
TEST_F(ServiceWireTest, EveryKindSendsItsParametersInOrder) {
    (void)service.AutoSeason(service.SeasonPageAddress("5"), 64);
    (void)service.AutoStreams("x", 2, 80, true);
    (void)service.SubtitleList({"1", "BV2", "3", "4", "5"});
    service.FetchSubtitleSrt(service.SubtitleSrt("https://s.test/a.json", "zh-Hant", true));
    (void)service.UpdateInfo();

    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].ParamNames(),
              (Names{"do", "url", "qn", "type", "clientkey", "client", "cookie"}));
    EXPECT_EQ(requests[1].ParamNames(),
              (Names{"do", "url", "p", "qn", "type", "clientkey", "client", "cookie", "mirror"}));
    EXPECT_EQ(requests[1].Param("mirror"), "1");
    EXPECT_EQ(requests[2].raw.method, "GET");
    EXPECT_EQ(requests[2].ParamNames(), (Names{"do", "avid", "bvid", "cid", "epid", "ssid"}));
    EXPECT_EQ(requests[3].raw.method, "GET");
    EXPECT_EQ(requests[3].raw.query,
              "do=subtitles2srt&url=https%3A%2F%2Fs.test%2Fa.json&zht2zhs=1");
    EXPECT_EQ(requests[4].raw.body, "do=update");
    // The subtitle and update requests must not carry the identity's user agent; only the forms
    // before them do.
    for (const auto& request : {requests[2], requests[3], requests[4]})
        EXPECT_EQ(request.raw.Header("User-Agent").find("Ferrodot"), std::string::npos);
}

TEST_F(ServiceWireTest, UnreachableServiceGivesAnEmptyAnswer) {
    // A local port where no server is expected, so the connection itself fails.
    preferences.UseEndpoint("http://127.0.0.1:1/api.php");
    EXPECT_EQ(service.AutoListing("x", 80).status, AnswerStatus::Empty);
    // The preferences still name the unreachable address, so AtEndpoint is needed to get to the
    // fake. A reply with an empty body ends in the same status as a failed connection.
    fake.Answer("auto", "");
    EXPECT_EQ(service.AtEndpoint(fake.Endpoint()).AutoListing("x", 80).status, AnswerStatus::Empty);
}

TEST_F(ServiceWireTest, SubtitleFileComesBackByteForByte) {
    // The line breaks and the three UTF-8 bytes of one Chinese character would reveal any
    // conversion of text or line ends.
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xe4\xbd\xa0\r\n";
    fake.Answer("subtitles2srt", [&](const test::ServiceRequest&) {
        return test::FakeResponse{200, srt, "text/plain"};
    });
    EXPECT_EQ(service.FetchSubtitleSrt(service.SubtitleSrt("u", "en", false)), srt);
    fake.Answer("subtitles2srt", R"({"code":500,"msg":"none"})");
    EXPECT_EQ(service.FetchSubtitleSrt(service.SubtitleSrt("u", "en", false)), std::nullopt);
}

// The 404 case carries a perfectly good subtitle, so the status alone must be enough to refuse it.
// The HTML page of the 500 case has no JSON code that could give it away.
TEST_F(ServiceWireTest, SubtitleWithAnErrorStatusIsAFailure) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nhi\r\n";
    const struct {
        int status;
        std::string body;
        bool usable;
    } cases[] = {
        {200, srt, true},
        {500, "<html><body>Internal Server Error</body></html>", false},
        {404, srt, false},
        {503, "", false},
    };
    for (const auto& c : cases) {
        // The handler refers to the loop variable, so it is only valid during its own round and is
        // replaced in the next.
        fake.Answer("subtitles2srt", [&](const test::ServiceRequest&) {
            return test::FakeResponse{c.status, c.body, "text/html"};
        });
        EXPECT_EQ(service.FetchSubtitleSrt(service.SubtitleSrt("u", "en", false)).has_value(),
                  c.usable)
            << c.status;
    }
}

TEST_F(ServiceWireTest, JsonAnswersHaveALowerSizeCapThanSubtitles) {
    // 20 MiB: more than a JSON answer may hold, well within a subtitle body's cap.
    const std::string big =
        R"({"code":200,"data":{"title":")" + std::string(20u << 20, 'a') + "\"}}";
    fake.Answer("auto", big);
    // The oversized answer is dropped as a whole: the status is Empty, not NotJson as a cut-off
    // body might suggest.
    EXPECT_EQ(service.AutoListing("x", 80).status, AnswerStatus::Empty);
    fake.Answer("get_subtitles", big);
    EXPECT_EQ(service.SubtitleList({"1", "BV2", "3", "4", "5"}).status, AnswerStatus::Empty);
    fake.Answer("subtitles2srt", [&](const test::ServiceRequest&) {
        return test::FakeResponse{200, big, "text/plain"};
    });
    // The same 20 MiB pass here, and since their code is 200 and not 500 they count as a usable
    // subtitle.
    EXPECT_EQ(service.FetchSubtitleSrt(service.SubtitleSrt("u", "en", false)), big);

    // One MiB of the same shape succeeds, which shows that the size and not the content caused the
    // failures above.
    fake.Answer("auto", R"({"code":200,"data":{"title":")" + std::string(1u << 20, 'a') + "\"}}");
    EXPECT_TRUE(service.AutoListing("x", 80).Ok());
}

TEST_F(ServiceWireTest, ExtrasThatCannotBeHadSayWhy) {
    const struct {
        int status;
        std::string body;
        // The reason follows the first check that fails: the HTTP status comes before the body, so
        // a 404 is reported although its JSON says 200. The service's own message is passed on
        // when there is one; a bare code 400, a body that isn't JSON and an empty body each get a
        // fixed text.
        std::string why;
    } cases[] = {
        {404, R"({"code":200,"data":{}})", "HTTP 404"},
        {200, R"({"code":-404,"msg":"啥都木有"})", "啥都木有"},
        {200, R"({"code":400})", "解析服务拒绝了请求"},
        {200, "<html>", "解析返回数据失败！"},
        {200, "", "获取接口数据失败！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Both kinds get the same reply, since the two fetches are expected to give the same
        // reason.
        for (const char* kind : {"media_info", "danmaku"}) {
            fake.Answer(kind, [&](const test::ServiceRequest&) {
                return test::FakeResponse{c.status, c.body, "application/json"};
            });
        }
        const auto details = service.FetchMediaInfoWithReason(service.MediaInfoAddress({}));
        EXPECT_FALSE(details.value);
        EXPECT_EQ(details.why, c.why);
        const auto comments = service.FetchDanmakuWithReason(service.DanmakuAddress("1"));
        EXPECT_FALSE(comments.value);
        EXPECT_EQ(comments.why, c.why);
    }
    // An empty list is a result, not a failure: the value is present, holds nothing, and the
    // reason stays empty.
    fake.Answer("danmaku", R"({"code":200,"data":[]})");
    const auto none = service.FetchDanmakuWithReason(service.DanmakuAddress("1"));
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->empty());
    EXPECT_EQ(none.why, "");

    // Pictures are fetched straight from their own address, so these replies are set on the
    // underlying server by path. The second one has status 200 but isn't an image.
    fake.server().On("GET", "/cover.jpg", test::FakeResponse{403, "denied"});
    fake.server().On("GET", "/page.jpg", test::FakeResponse{200, "<html>"});
    EXPECT_EQ(service.FetchPictureWithReason(fake.server().BaseUrl() + "/cover.jpg").why,
              "HTTP 403");
    EXPECT_EQ(service.FetchPictureWithReason(fake.server().BaseUrl() + "/page.jpg").why,
              "不是 JPEG 或 PNG 图片");
    // An address with the file scheme is turned down as invalid.
    EXPECT_EQ(service.FetchPictureWithReason("file:///etc/passwd").why, "地址无效");
    const std::string closed = "http://127.0.0.1:1/c.jpg";
    // With position 0, rfind only tries the start of the string, so this is a prefix check that
    // leaves the rest of the message open.
    EXPECT_EQ(service.FetchPictureWithReason(closed).why.rfind("网络连接失败", 0), 0u);
}

TEST_F(ServiceWireTest, ARefusedDirectStreamAddressIsAskedForItsReason) {
    const std::string video = service.DirectStream("7", 1, 80, DashStream::Video);
    const struct {
        int status;
        std::string body;
        std::string why;
    } cases[] = {
        {502, R"({"code":-10403,"msg":"地区限制，该内容在当前地区无法观看"})",
         "地区限制，该内容在当前地区无法观看"},
        {404, R"({"code":404,"msg":"没有可用的音视频流"})", "没有可用的音视频流"},
        {502, "<html>Bad Gateway</html>", ""},
        // It works now: the redirect is not followed, and there is no reason.
        {302, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The Location header goes out with each case, but matters only for the 302. The empty
        // body there yields no reason, just as the HTML page does.
        fake.Answer("auto_url_direct", [&](const test::ServiceRequest&) {
            return test::FakeResponse{c.status,
                                      c.body,
                                      "application/json",
                                      {{"Location", fake.server().BaseUrl() + "/stream"}}};
        });
        EXPECT_EQ(service.DirectStreamRefusal(video), c.why);
    }
    // Had the client followed the redirect, the server would have recorded a request for this
    // path.
    for (const auto& request : fake.server().Requests()) EXPECT_NE(request.path, "/stream");
    // Any other address is not asked at all.
    const std::size_t asked = fake.Requests().size();
    // Its "do" value isn't auto_url_direct, so the method returns an empty reason, and the
    // unchanged count proves that it sent nothing.
    EXPECT_EQ(service.DirectStreamRefusal(fake.Endpoint() + "?do=media_info&cid=1"), "");
    EXPECT_EQ(fake.Requests().size(), asked);
}

}  // namespace
}  // namespace ferrodot
