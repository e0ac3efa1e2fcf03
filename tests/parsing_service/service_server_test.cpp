#include "parsing_service/service_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "download/download_commands.h"
#include "memory_site.h"
#include "os/process.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"

namespace ferrodot::parsing {
namespace {

using nlohmann::json;

class ServiceServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServerOptions options;
        options.pathToken = "0123abcd";
        ASSERT_TRUE(server.Start(options));
    }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client;
    }

    std::vector<RequestRecord> Logged() {
        std::lock_guard lock(logMutex);
        return logged;
    }

    test::MemorySite site;
    test::ManualClock clock;
    ProtocolHandler handler{site, clock};
    std::mutex logMutex;
    std::vector<RequestRecord> logged;
    ServiceServer server{handler, [this](const RequestRecord& record) {
                             std::lock_guard lock(logMutex);
                             logged.push_back(record);
                         }};
};

TEST_F(ServiceServerTest, AnswersFormsAndQueriesAtItsOwnPathOnly) {
    EXPECT_EQ(server.Endpoint(),
              "http://127.0.0.1:" + std::to_string(server.Port()) + "/0123abcd/api/");
    httplib::Client client = Client();
    auto posted = client.Post("/0123abcd/api/", "do=auto&url=ss7&get_video_url=0&cookie=SECRET=1",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(json::parse(posted->body)["data"]["season_id"], 7);
    EXPECT_EQ(site.Cookies().at(0), "SECRET=1");

    auto got = client.Get("/0123abcd/api/?do=get_subtitles&avid=1&bvid=&cid=3&epid=&ssid=");
    ASSERT_TRUE(got);
    EXPECT_EQ(json::parse(got->body)["data"][0]["lan"], "zh-Hant");

    for (const char* path : {"/api/?do=update", "/0123abcd/api?do=update", "/0123abcE/api/",
                             "/x/0123abcd/api/", "/0123abcd/api/x", "/"}) {
        SCOPED_TRACE(path);
        auto refused = client.Get(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404);
    }
    const auto lines = Logged();
    ASSERT_EQ(lines.size(), 2u);  // refused paths reach no handler
    EXPECT_EQ(lines[0].kind, "auto");
    EXPECT_EQ(lines[0].link, "ss7");
    EXPECT_EQ(lines[0].code, 200);
    EXPECT_EQ(lines[1].kind, "get_subtitles");
}

TEST_F(ServiceServerTest, StopsAndCanBeStoppedTwice) {
    const int port = server.Port();
    server.Stop();
    server.Stop();
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1);
    EXPECT_FALSE(late.Get("/0123abcd/api/?do=update"));
    ServiceServer quick{handler};
    EXPECT_TRUE(quick.Start(ServerOptions{}));  // started and stopped at once
}

TEST_F(ServiceServerTest, AnAddressThatCannotBeBoundIsReported) {
    ServiceServer second{handler};
    ServerOptions foreign;
    foreign.host = "192.0.2.1";  // a documentation address no machine here holds
    EXPECT_FALSE(second.Start(foreign));
    EXPECT_EQ(second.Port(), 0);
}

// The downloader is handed a service address that redirects to the site's media host, which
// refuses requests without the Referer and User-Agent; they must survive the redirect.
TEST_F(ServiceServerTest, WgetKeepsRefererAndUserAgentAcrossTheRedirect) {
    const std::string wget = FindProgram("wget", "");
    ASSERT_FALSE(wget.empty());
    test::FakeHttpServer media;
    media.On("GET", "/a/201.m4s", test::FakeResponse{200, "audio-bytes"});
    site.SetMediaBase(media.BaseUrl());
    test::TempDir temp;

    const std::string address = server.Endpoint() +
                                "?do=auto_url_direct&url=https://www.bilibili.com/bangumi/play/"
                                "ss7&p=1&qn=80&type=dash&dash=audio&clientkey=K&client=6.4"
                                "&cookie=a=1; b=2";
    auto child = ChildProcess::Start(
        WgetCommand(wget, temp.path(), address, temp / "out.m4s", "https://www.bilibili.com/"));
    ASSERT_TRUE(child);
    ASSERT_EQ(child->WaitFor(std::chrono::seconds(30)), 0);
    EXPECT_EQ(test::ReadFile(temp / "out.m4s"), "audio-bytes");

    const auto requests = media.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Referer"), "https://www.bilibili.com/");
    EXPECT_EQ(requests[0].Header("User-Agent"), kDownloadUserAgent);
    EXPECT_EQ(site.Cookies().at(0), "a=1; b=2");
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ(Logged()[0].code, 302);
}

}  // namespace
}  // namespace ferrodot::parsing
