/*
 * Drives a running service over real sockets, with a site held in memory behind the protocol
 * handler. An ordinary HTTP client covers the plain exchanges; raw TCP clients cover what such a
 * client would not do, such as unfinished heads, oversized requests and several requests in one
 * write. The fixture starts one server with default limits, and tests of a particular limit start
 * a second one over the same handler. Requests are served on other threads, so the log they fill
 * is read and written under a mutex.
 */
#include "parsing_service/service_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/background_threads.h"
#include "download/download_commands.h"
#include "memory_site.h"
#include "os/process.h"
#include "support/fake_http_server.h"
#include "support/media_tools.h"
#include "support/raw_tcp_client.h"
#include "support/temp_dir.h"

namespace ferrodot::parsing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using test::RawTcpClient;

constexpr auto kPatience = 10s;  // far longer than any answer here takes

// Each extra header must bring its own line end, since the last line break added here is the blank
// line that closes the head.
std::string Get(const std::string& target, const std::string& extraHeaders = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// Content-Length is the exact size of the body in bytes; the pipelining test relies on it to mark
// where the next request begins.
std::string Post(const std::string& target, const std::string& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ServiceServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start(Options())); }

    // Every server started with these options shares one path token, which is why the targets in
    // the tests begin with /0123abcd/api/.
    static ServerOptions Options(ServerLimits limits = {}) {
        ServerOptions options;
        options.pathToken = "0123abcd";
        options.limits = limits;
        return options;
    }

    // Another server over the same handler, with other limits.
    std::unique_ptr<ServiceServer> Started(const ServerLimits& limits) {
        // This server gets no record callback, so Logged() shows requests to the fixture's own
        // server only. A failed start gives a null pointer, which callers must check before use.
        auto other = std::make_unique<ServiceServer>(handler, threads);
        if (!other->Start(Options(limits))) return nullptr;
        return other;
    }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client;
    }

    // Returns a copy made under the lock, so a caller can go through it while the server's threads
    // append more.
    std::vector<RequestRecord> Logged() {
        std::lock_guard lock(logMutex);
        return logged;
    }

    test::MemorySite site;
    test::ManualClock clock;
    ProtocolHandler handler{site, clock};
    std::mutex logMutex;
    std::vector<RequestRecord> logged;
    BackgroundThreads threads;
    // Declared last and therefore destroyed first: the handler, the threads, the mutex and the log
    // that it uses are still there while it shuts down.
    ServiceServer server{handler, threads, [this](const RequestRecord& record) {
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
    // The cookie of the form is passed on to the site as it came.
    EXPECT_EQ(site.Cookies().at(0), "SECRET=1");

    auto got = client.Get("/0123abcd/api/?do=get_subtitles&avid=1&bvid=&cid=3&epid=&ssid=");
    ASSERT_TRUE(got);
    EXPECT_EQ(json::parse(got->body)["data"][0]["lan"], "zh-Hant");

    // Near misses of the right path: no token, no final slash, a token wrong in its last
    // character, something before the token, something after the path, and the bare root.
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
    // The port is noted while the server still runs, because it is needed after the stop to show
    // that nobody answers there.
    const int port = server.Port();
    server.Stop();
    // A repeated stop has to be harmless; the fixture's server is also destroyed after this.
    server.Stop();
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1);
    EXPECT_FALSE(late.Get("/0123abcd/api/?do=update"));
    // No Stop call follows for this one; its destructor has to end it at the close of the scope.
    ServiceServer quick{handler, threads};
    EXPECT_TRUE(quick.Start(ServerOptions{}));  // started and stopped at once
}

TEST_F(ServiceServerTest, AnAddressThatCannotBeBoundIsReported) {
    ServiceServer second{handler, threads};
    ServerOptions foreign;
    foreign.host = "192.0.2.1";  // a documentation address no machine here holds
    EXPECT_FALSE(second.Start(foreign));
    EXPECT_EQ(second.Port(), 0);
}

// A client that sends its request a byte at a time holds no worker: the others are answered.
TEST_F(ServiceServerTest, ClientsTricklingTheirRequestsHoldUpNobodyElse) {
    // 16 connections, each with a request under way.
    std::vector<std::unique_ptr<RawTcpClient>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawTcpClient>(server.Port()));
        // The last header line has no line end, so each byte sent later extends its value and the
        // head never completes.
        ASSERT_TRUE(slow.back()->Send("GET /0123abcd/api/?do=update HTTP/1.1\r\nX-Slow: "));
    }
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            for (auto& client : slow) client->Send("a");
            std::this_thread::sleep_for(100ms);
        }
    });
    RawTcpClient quick(server.Port());
    ASSERT_TRUE(quick.Send(Post("/0123abcd/api/", "do=auto&url=ss7&get_video_url=0&cookie=")));
    const auto answer = quick.ReadAnswer(kPatience);
    // The thread is ended and joined before the answer is asserted: a failed assertion returns
    // from the test, and destroying a thread that is still joinable would terminate the whole
    // program.
    done = true;
    trickle.join();
    ASSERT_TRUE(answer) << "a trickling client held up the others";
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(json::parse(answer->body)["data"]["season_id"], 7);
}

TEST_F(ServiceServerTest, ARequestThatDoesNotArriveInTimeLosesItsConnection) {
    ServerLimits limits;
    // Short enough that about three of the lines below, sent up to 100 ms apart, go out before the
    // deadline passes.
    limits.requestDeadline = 300ms;
    const auto strict = Started(limits);
    ASSERT_TRUE(strict);
    // Every line is activity, but the whole request never arrives within its deadline.
    RawTcpClient slow(strict->Port());
    ASSERT_TRUE(slow.Send("GET /0123abcd/api/?do=update HTTP/1.1\r\n"));
    bool cut = false;
    for (int line = 0; line < 100 && !cut; ++line) {
        // A cut shows either as a close seen while waiting or as a failed send, whichever comes
        // first. The loop gives up after 100 rounds, about 10 s.
        cut = slow.WaitClosed(100ms) || !slow.Send("X-Line: " + std::to_string(line) + "\r\n");
    }
    EXPECT_TRUE(cut);

    // A kept-alive connection that asks nothing more goes the same way.
    RawTcpClient idle(strict->Port());
    ASSERT_TRUE(idle.Send(Get("/0123abcd/api/?do=update")));
    // This answer must arrive in full, so the close awaited next concerns the quiet connection and
    // not the request.
    ASSERT_TRUE(idle.ReadAnswer(kPatience));
    EXPECT_TRUE(idle.WaitClosed(kPatience));
}

TEST_F(ServiceServerTest, OversizedRequestsAreRefusedBeforeTheyCostMuch) {
    std::string manyLines;
    // 200 lines of 8 to 10 bytes come to 1890 bytes, far fewer than the single long header below,
    // so it is their number that is refused and not their size.
    for (int i = 0; i < 200; ++i) manyLines += "X-" + std::to_string(i) + ": v\r\n";
    // The last case announces a body of 10,000,000 bytes but sends three. Its 413 can rest on the
    // announced length alone, since a server waiting for the body would not answer.
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a long header line",
         Get("/0123abcd/api/?do=update", "X-Big: " + std::string(40000, 'a') + "\r\n"), 431},
        {"many header lines", Get("/0123abcd/api/?do=update", manyLines), 431},
        {"a long target", Get("/0123abcd/api/?do=update&x=" + std::string(20000, 'a')), 414},
        {"a body over the limit",
         "POST /0123abcd/api/ HTTP/1.1\r\nHost: h\r\nContent-Length: 10000000\r\n\r\ndo=", 413},
    };
    for (const auto& c : cases) {
        RawTcpClient client(server.Port());
        ASSERT_TRUE(client.Send(c.request)) << c.what;
        const auto answer = client.ReadAnswer(kPatience);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what;
    }
    // A head far beyond every limit is never read whole: the connection is refused or cut.
    RawTcpClient huge(server.Port());
    // The result of sending these 8 MiB is not checked, because the server may close the
    // connection before it has taken them all.
    huge.Send(Get("/0123abcd/api/?do=update", "X-Huge: " + std::string(8 << 20, 'a') + "\r\n"));
    const auto refused = huge.ReadAnswer(kPatience);
    // The two outcomes depend on timing: an error status may still be read, or the close may come
    // first and leave no answer.
    EXPECT_TRUE(!refused || refused->status >= 400);
    EXPECT_EQ(site.listCalls, 0);

    // After all the refusals, an ordinary request on a new connection must still be served.
    RawTcpClient after(server.Port());
    ASSERT_TRUE(after.Send(Get("/0123abcd/api/?do=update")));
    const auto answer = after.ReadAnswer(kPatience);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST_F(ServiceServerTest, PipelinedRequestsAreAnsweredInTheirOrder) {
    RawTcpClient client(server.Port());
    // Three requests leave in one write, before any answer is read. They ask for different things,
    // so each answer can be told from the others by its content.
    ASSERT_TRUE(client.Send(Get("/0123abcd/api/?do=update&client=1.5") +
                            Post("/0123abcd/api/", "do=auto&url=ss7&get_video_url=0&cookie=") +
                            Get("/0123abcd/api/?do=get_subtitles&avid=1&bvid=&cid=3&epid=&ssid=")));
    const auto first = client.ReadAnswer(kPatience);
    const auto second = client.ReadAnswer(kPatience);
    const auto third = client.ReadAnswer(kPatience);
    ASSERT_TRUE(first && second && third);
    // The version in the answer is the one the client gave, 1.5.
    EXPECT_EQ(json::parse(first->body)["data"]["new_ver"], 1.5);
    EXPECT_EQ(json::parse(second->body)["data"]["season_id"], 7);
    EXPECT_EQ(json::parse(third->body)["data"][0]["lan"], "zh-Hant");
}

TEST_F(ServiceServerTest, ConnectionsBeyondTheLimitsWaitOrGo) {
    // Two connections are open and kept alive; a third comes.
    const auto openTwo = [](const ServiceServer& limited) {
        std::vector<std::unique_ptr<RawTcpClient>> open;
        for (int i = 0; i < 2; ++i) {
            open.push_back(std::make_unique<RawTcpClient>(limited.Port()));
            open.back()->Send(Get("/0123abcd/api/?do=update"));
            // A failure leaves fewer than two clients: one if the first got no answer, none if the
            // second did not. The callers' size check catches both.
            if (!open.back()->ReadAnswer(kPatience)) open.clear();
        }
        return open;
    };
    {
        // Over the limit of one client address: closed at once, and taken again once one goes.
        ServerLimits limits;
        // Both connections and the third come from the same loopback address, so they count as one
        // client.
        limits.maxConnectionsPerClient = 2;
        const auto limited = Started(limits);
        ASSERT_TRUE(limited);
        auto open = openTwo(*limited);
        ASSERT_EQ(open.size(), 2u);
        RawTcpClient third(limited->Port());
        third.Send(Get("/0123abcd/api/?do=update"));
        EXPECT_FALSE(third.ReadAnswer(kPatience)) << "a third connection was served";
        // Destroying the client closes its connection and frees a place.
        open.pop_back();
        std::optional<test::RawAnswer> answer;
        // The server may notice the close a little later, so up to 100 attempts are made. Each
        // needs a new connection, as one over this limit is closed and not kept waiting.
        for (int attempt = 0; attempt < 100 && !answer; ++attempt) {
            RawTcpClient again(limited->Port());
            again.Send(Get("/0123abcd/api/?do=update"));
            answer = again.ReadAnswer(100ms);
        }
        ASSERT_TRUE(answer) << "a freed place was not taken";
        EXPECT_EQ(answer->status, 200);
    }
    {
        // Over the overall limit: the third waits for a free place.
        ServerLimits limits;
        // Here the third connection is not closed. It stays silent for 300 ms, and once a place is
        // free the request it sent at the start is answered without being sent again.
        limits.maxConnections = 2;
        const auto limited = Started(limits);
        ASSERT_TRUE(limited);
        auto open = openTwo(*limited);
        ASSERT_EQ(open.size(), 2u);
        RawTcpClient third(limited->Port());
        third.Send(Get("/0123abcd/api/?do=update"));
        EXPECT_FALSE(third.ReadAnswer(300ms)) << "a third connection was served";
        open.pop_back();
        const auto answer = third.ReadAnswer(kPatience);
        ASSERT_TRUE(answer) << "the waiting connection did not get the freed place";
        EXPECT_EQ(answer->status, 200);
    }
}

TEST_F(ServiceServerTest, AClientOverItsRateIsToldToWait) {
    ServerLimits limits;
    // A burst of 2, refilled at 0.01 a second, so one request every 100 s. The third request comes
    // long before a refill and gets 429, however slow the machine is.
    limits.rate = RateLimit{0.01, 2};
    const auto limited = Started(limits);
    ASSERT_TRUE(limited);
    RawTcpClient client(limited->Port());
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.Send(Get("/0123abcd/api/?do=update")));
        const auto answer = client.ReadAnswer(kPatience);
        ASSERT_TRUE(answer);
        statuses.push_back(answer->status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 429}));
}

TEST_F(ServiceServerTest, StoppingCutsOpenConnectionsAtOnce) {
    // One connection is idle after a finished request, the other is in the middle of a head; a
    // stop must end both.
    RawTcpClient idle(server.Port());
    ASSERT_TRUE(idle.Send(Get("/0123abcd/api/?do=update")));
    ASSERT_TRUE(idle.ReadAnswer(kPatience));
    RawTcpClient slow(server.Port());
    ASSERT_TRUE(slow.Send("GET /0123abcd/api/?do=update HTTP/1.1\r\n"));
    std::atomic<bool> cut = false;
    std::thread trickle([&] {
        // Trickles for far longer than a stop may take; only a cut ends it early.
        for (int i = 0; i < 200 && !cut; ++i) {
            // Up to 200 rounds of 50 ms, about 10 s. If the stop left this client alone, the loop
            // would run out with cut still false.
            cut = slow.WaitClosed(50ms) || !slow.Send("X-A: b\r\n");
        }
    });
    server.Stop();
    // Joined before cut is judged, so the thread has made its last write to it.
    trickle.join();
    EXPECT_TRUE(cut) << "the stop waited for a trickling client";
    EXPECT_TRUE(idle.WaitClosed(kPatience));
}

// The downloader is handed a service address that redirects to the site's media host, which
// refuses requests without the Referer and User-Agent; they must survive the redirect.
TEST_F(ServiceServerTest, WgetKeepsRefererAndUserAgentAcrossTheRedirect) {
    if (!test::kMediaToolsHere) GTEST_SKIP() << test::kNoMediaTools;
    const std::string wget = FindProgram("wget", "");
    ASSERT_FALSE(wget.empty());
    test::FakeHttpServer media;
    media.On("GET", "/a/201.m4s", test::FakeResponse{200, "audio-bytes"});
    site.SetMediaBase(media.BaseUrl());
    test::TempDir temp;

    // The cookie in this address contains a plain space, as the service hands it out. wget escapes
    // it on the way, and the check on the site's cookies below shows that it arrives as a space
    // again.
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
    // A single request means that wget followed the redirect once and needed no retry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Referer"), "https://www.bilibili.com/");
    EXPECT_EQ(requests[0].Header("User-Agent"), kDownloadUserAgent);
    EXPECT_EQ(site.Cookies().at(0), "a=1; b=2");
    ASSERT_FALSE(Logged().empty());
    // The service's own part ends with the redirect, so it logs 302 although the download ends
    // with 200.
    EXPECT_EQ(Logged()[0].code, 302);
}

}  // namespace
}  // namespace ferrodot::parsing
