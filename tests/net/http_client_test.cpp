/*
 * Checks the HTTP client against servers on the loopback address, from the bytes it puts on the
 * wire to what it hands back. FakeHttpServer serves where parsed requests are enough, while
 * RawTcpServer and RecordingServer give control over exact bytes, slow answers and broken
 * connections. HttpRequest yields just the body, and HttpFetch also the status, headers and error.
 * Failure tests go through ExpectFailure, which calls both with the same options. Handlers refer
 * to locals of their test, so these are declared before the server and outlive it.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "support/fake_http_server.h"
#include "support/raw_tcp_server.h"
#include "support/self_signed.h"

namespace ferrodot {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;
using test::RawTcpServer;

// The method is a number: 0 to 7 mean GET, POST, HEAD, PUT, OPTIONS, DELETE, TRACE and CONNECT, as
// the table in SendsExactHeaderLinesInOrder shows. Values outside that range, such as 9 and -1
// there, are sent as GET.
HttpRequestOptions Options(std::string url, int method = 0) {
    HttpRequestOptions options;
    options.url = std::move(url);
    options.method = method;
    return options;
}

std::string Local(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

// Answers every request with `reply` and keeps the last request's raw bytes.
class RecordingServer {
  public:
    // The default reply states a Content-Length of 2 to match its body, so the client knows where
    // the answer ends without waiting for the connection to close.
    explicit RecordingServer(std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        : server_([this, reply](int socket) {
              std::string request = test::ReadHttpRequest(socket);
              {
                  // The request is stored before the reply is written, so once the client has its
                  // answer, Last() already returns that request. The lock is held just for the
                  // move and not during socket work, which keeps Last() from waiting on a slow
                  // client.
                  std::lock_guard lock(mutex_);
                  last_ = std::move(request);
              }
              test::WriteAll(socket, reply);
          }) {}

    int port() const { return server_.port(); }
    std::string Url(const std::string& path = "/p?q=1") const { return Local(port()) + path; }
    std::string Last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

  private:
    mutable std::mutex mutex_;
    std::string last_;
    // Must stay the last member. Its handler uses mutex_ and last_, so it has to be built after
    // them and destroyed before them.
    RawTcpServer server_;
};

// Splits at CR LF and drops the separators. For "a\r\nb" the first line ends at 1 and the next
// starts at 3; no further separator is found, so the end becomes the size, 4, and the start moves
// to 6, which ends the loop. Without that replacement of npos the start would wrap around. An
// empty head gives no lines.
std::vector<std::string> SplitLines(const std::string& head) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < head.size();) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(HttpRequestTest, SendsExactHeaderLinesInOrder) {
    // This line goes out even when completeHeaders is false, whereas the defaults below are then
    // left out. An extra header of the same name replaces either one.
    const std::string agent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    const std::string defaults = "Accept: */*|Referer: {url}|Accept-Language: zh-cn";
    const std::string form = "Content-Type: application/x-www-form-urlencoded";
    const struct {
        int method;
        // An extra header that matches a default takes over its place in the order: "accept:
        // text/html" appears where Accept would have been. A content-type of the caller's goes
        // right after the agent and keeps the form type from being added.
        std::string extra;
        std::string bodyText;
        // Wins over bodyText when both are filled: the PUT row sends the three bytes with the NUL
        // in the middle, and not "text". The GET row with method 9 shows that a body is dropped
        // there.
        std::string bodyBytes;
        // Without a value options.cookies stays unset, while an empty string passes a pointer to
        // empty text. Neither produces a Cookie line. Text that already begins with "Cookie: "
        // does not get that prefix twice.
        std::optional<std::string> cookies;
        bool complete;
        // When true, the name of an extra header is sent in its usual capitals, so user-agent
        // becomes User-Agent. When false it goes out as written, but still replaces the default
        // agent.
        bool normalize;
        std::string verb;
        std::string lines;  // after the request line and Host, joined by "|"
        std::string body;
    } cases[] = {
        {1,
         "user-agent: X/1.0",
         "a=1&b=2",
         "",
         {},
         true,
         true,
         "POST",
         "User-Agent: X/1.0|" + defaults + "|" + form + "|Content-Length: 7",
         "a=1&b=2"},
        {0, "", "", "", {}, true, true, "GET", agent + "|" + defaults, ""},
        {0,
         "accept: text/html",
         "",
         "",
         {},
         true,
         true,
         "GET",
         agent + "|Accept: text/html|Referer: {url}|Accept-Language: zh-cn",
         ""},
        {0, "", "", "", {}, false, true, "GET", agent, ""},
        {0, "user-agent: Y/2", "", "", {}, true, false, "GET", "user-agent: Y/2|" + defaults, ""},
        {0, "", "", "", "a=1; b=2", true, true, "GET", agent + "|" + defaults + "|Cookie: a=1; b=2",
         ""},
        {0, "X-A: 1", "", "", "Cookie: c=3", false, true, "GET", agent + "|X-A: 1|Cookie: c=3", ""},
        {0, "", "", "", "", true, true, "GET", agent + "|" + defaults, ""},
        {9, "", "ignored", "", {}, true, true, "GET", agent + "|" + defaults, ""},
        {-1, "", "", "", {}, true, true, "GET", agent + "|" + defaults, ""},
        {1,
         "content-type: application/json",
         "{}",
         "",
         {},
         true,
         true,
         "POST",
         agent + "|Content-Type: application/json|" + defaults + "|Content-Length: 2",
         "{}"},
        {1,
         "",
         "",
         "",
         {},
         true,
         true,
         "POST",
         agent + "|" + defaults + "|" + form + "|Content-Length: 0",
         ""},
        {3,
         "",
         "text",
         std::string("x\0y", 3),
         {},
         true,
         true,
         "PUT",
         agent + "|" + defaults + "|Content-Length: 3",
         std::string("x\0y", 3)},
        {2, "", "", "", {}, true, true, "HEAD", agent + "|" + defaults, ""},
        {4,
         "",
         "o",
         "",
         {},
         true,
         true,
         "OPTIONS",
         agent + "|" + defaults + "|Content-Length: 1",
         "o"},
        {5, "", "", "", {}, true, true, "DELETE", agent + "|" + defaults, ""},
        {6, "", "", "", {}, true, true, "TRACE", agent + "|" + defaults, ""},
        {7, "", "", "", {}, true, true, "CONNECT", agent + "|" + defaults, ""},
    };
    RecordingServer server;
    for (const auto& c : cases) {
        auto options = Options(server.Url(), c.method);
        options.extraHeaders = c.extra;
        options.bodyText = c.bodyText;
        options.bodyBytes = c.bodyBytes;
        std::string cookies = c.cookies.value_or("");
        // The client receives a pointer, so the local string has to live until HttpRequest has
        // returned.
        if (c.cookies) options.cookies = &cookies;
        options.completeHeaders = c.complete;
        options.normalizeHeaderNames = c.normalize;
        const std::string answer = HttpRequest(options);
        // The server writes "ok" for HEAD as well, but an answer to HEAD has no body, so the
        // client must give back nothing.
        EXPECT_EQ(answer, c.method == 2 ? "" : "ok") << c.verb;

        const std::string request = server.Last();
        const size_t headEnd = request.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        std::vector<std::string> lines = SplitLines(request.substr(0, headEnd));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.verb + " /p?q=1 HTTP/1.1");
        EXPECT_EQ(lines[1], "Host: 127.0.0.1:" + std::to_string(server.port()));
        std::string expected = c.lines;
        // The URL contains the server's port, which is known only at run time, so the table holds
        // a five-character mark in its place. The loop ends because the inserted URL does not
        // contain the mark itself.
        for (size_t at; (at = expected.find("{url}")) != std::string::npos;) {
            expected.replace(at, 5, server.Url());
        }
        std::string actual;
        // The first two lines, request line and Host, were compared above. The rest is joined with
        // "|" so that one comparison covers content, order and number of the headers.
        for (size_t i = 2; i < lines.size(); ++i) actual += (i > 2 ? "|" : "") + lines[i];
        EXPECT_EQ(actual, expected) << c.verb << " " << c.extra;
        EXPECT_EQ(request.substr(headEnd + 4), c.body) << c.verb;
    }
}

TEST(HttpRequestTest, ReturnsBodyWhateverTheStatus) {
    FakeHttpServer server;
    server.On("GET", "/missing", FakeResponse(404, "not here"));
    server.On("POST", "/broken", FakeResponse(500, "boom"));
    server.On("GET", "/empty", FakeResponse(204));
    EXPECT_EQ(HttpRequest(Options(server.BaseUrl() + "/missing")), "not here");
    EXPECT_EQ(HttpRequest(Options(server.BaseUrl() + "/broken", 1)), "boom");
    // An empty body is a valid answer here, although HttpRequest gives the same empty string for a
    // failure. Callers who need to tell the two apart use HttpFetch.
    EXPECT_EQ(HttpRequest(Options(server.BaseUrl() + "/empty")), "");
}

TEST(HttpRequestTest, SchemelessUrlGoesOutAsHttp) {
    FakeHttpServer server;
    server.On("GET", "/x", FakeResponse(200, "plain"));
    EXPECT_EQ(HttpRequest(Options("127.0.0.1:" + std::to_string(server.port()) + "/x?y=1")),
              "plain");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].query, "y=1");
    // The Referer repeats the caller's URL as given, without the scheme that was assumed for the
    // connection.
    EXPECT_EQ(server.Requests()[0].Header("Referer"),
              "127.0.0.1:" + std::to_string(server.port()) + "/x?y=1");
}

TEST(HttpRequestTest, PathBytesAreEscapedOnTheWire) {
    RecordingServer server;
    EXPECT_EQ(HttpRequest(Options(server.Url("/a b/\xe4\xb8\xad?q=\"x\"%41"))), "ok");
    // The blank, the quotes and the three bytes outside ASCII are escaped one byte at a time. The
    // existing %41 is neither decoded to A nor escaped again to %2541.
    EXPECT_TRUE(server.Last().starts_with("GET /a%20b/%E4%B8%AD?q=%22x%22%41 HTTP/1.1\r\n"))
        << server.Last();
}

TEST(HttpRequestTest, GivesResponseHeadersAndCookies) {
    FakeHttpServer server;
    server.On("GET", "/login",
              FakeResponse(200, "in", "text/plain",
                           {{"Set-Cookie", "a=1; Path=/"},
                            {"Set-Cookie", "b=deleted"},
                            {"Set-Cookie", "d=4; HttpOnly"}}));
    // Merging needs both the flag and a caller's text. With "a=0; c=3" the server's a=1 replaces
    // a=0, b=deleted removes b, and c=3 follows the server's cookies, giving "a=1; d=4; c=3" in
    // both outputs. Without merging, the caller's text stays as it was and the response cookies
    // list what the server set, b=deleted included, with attributes such as Path cut off.
    const struct {
        std::optional<std::string> cookies;
        bool merge;
        std::string cookiesAfter;
        std::string responseCookies;
    } cases[] = {
        {{}, true, "", "a=1; b=deleted; d=4"},
        {"a=0; c=3", true, "a=1; d=4; c=3", "a=1; d=4; c=3"},
        {"a=0; c=3", false, "a=0; c=3", "a=1; b=deleted; d=4"},
        {"", true, "a=1; d=4", "a=1; d=4"},
    };
    for (const auto& c : cases) {
        auto options = Options(server.BaseUrl() + "/login");
        std::string cookies = c.cookies.value_or("");
        if (c.cookies) options.cookies = &cookies;
        options.mergeCookies = c.merge;
        // Starting from "old" shows that a successful request replaces earlier contents instead of
        // appending to them.
        std::string responseCookies = "old";
        std::string headers = "old";
        options.responseCookies = &responseCookies;
        options.responseHeaders = &headers;
        EXPECT_EQ(HttpRequest(options), "in");
        EXPECT_EQ(cookies, c.cookiesAfter);
        EXPECT_EQ(responseCookies, c.responseCookies);
        // The header text runs from the status line through the blank line that ends the head.
        EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
        EXPECT_TRUE(headers.ends_with("\r\n\r\n")) << headers;
        EXPECT_NE(headers.find("\r\nSet-Cookie: a=1; Path=/\r\n"), std::string::npos) << headers;
    }
}

TEST(HttpRequestTest, FollowsRedirectsUnlessTold) {
    FakeHttpServer server;
    server.On(
        "POST", "/old",
        FakeResponse(302, "moved", "text/plain", {{"Location", "/new"}, {"Set-Cookie", "r=1"}}));
    server.On("GET", "/new", FakeResponse(200, "arrived", "text/plain", {{"Set-Cookie", "n=2"}}));

    auto follow = Options(server.BaseUrl() + "/old", 1);
    follow.bodyText = "k=v";
    std::string headers, cookies = "o=0", responseCookies;
    follow.responseHeaders = &headers;
    follow.cookies = &cookies;
    follow.responseCookies = &responseCookies;
    EXPECT_EQ(HttpRequest(follow), "arrived");
    // The headers come from the final answer alone; those of the 302 are not kept in front of
    // them.
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_EQ(responseCookies, "n=2; o=0");  // only the last answer's cookies count
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // A POST answered with 302 is repeated as a GET, which is the customary handling of that
    // status.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/new");
    EXPECT_EQ(requests[1].Header("Cookie"), "o=0");  // the caller's text, not the store's

    // Forgets the two requests above, so that the count at the end covers the second half alone.
    server.ClearRequests();
    auto stay = Options(server.BaseUrl() + "/old", 1);
    stay.noRedirect = true;
    stay.responseHeaders = &headers;
    // With noRedirect the 302 itself is the answer, and its body and headers are returned like
    // those of other statuses.
    EXPECT_EQ(HttpRequest(stay), "moved");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 302")) << headers;
    EXPECT_NE(headers.find("Location: /new"), std::string::npos);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(HttpRequestTest, CookiesSetDuringRedirectsAreSentOnWithoutACallerText) {
    FakeHttpServer server;
    server.On("GET", "/login",
              FakeResponse(302, "", "text/plain",
                           {{"Location", "/home"}, {"Set-Cookie", "sid=7; Path=/"}}));
    // Echoes the received Cookie header in the body, so the result shows directly what the client
    // sent after the redirect.
    server.On("GET", "/home", [](const test::RecordedRequest& request) {
        return FakeResponse(200, "cookie=" + request.Header("Cookie"));
    });
    EXPECT_EQ(HttpRequest(Options(server.BaseUrl() + "/login")), "cookie=sid=7");
    // Nothing is kept between requests.
    EXPECT_EQ(HttpRequest(Options(server.BaseUrl() + "/home")), "cookie=");
}

TEST(HttpRequestTest, GoesThroughAnHttpProxy) {
    FakeHttpServer proxy;
    // A client sends an HTTP proxy the full URL in place of a path, so the handler is registered
    // under the whole URL.
    proxy.On("GET", "http://h.example/x", FakeResponse(200, "via proxy"));
    auto options = Options("http://h.example/x");
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(HttpRequest(options), "via proxy");
    ASSERT_EQ(proxy.RequestCount(), 1u);
    // Host still names the target and not the proxy.
    EXPECT_EQ(proxy.Requests()[0].Header("Host"), "h.example");
}

TEST(HttpRequestTest, SpeaksSocksToASocksProxy) {
    std::mutex mutex;
    std::string greeting;
    // Reads one byte and then lets the connection end. That is enough to recognise the protocol: a
    // SOCKS5 greeting starts with the version byte 0x05, whereas an HTTP request would start with
    // the G of GET. The request itself therefore fails and returns an empty body.
    RawTcpServer proxy([&](int socket) {
        std::lock_guard lock(mutex);
        greeting = test::ReadBytes(socket, 1);
    });
    auto options = Options("http://h.example/x");
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    options.socksProxy = true;
    EXPECT_EQ(HttpRequest(options), "");
    std::lock_guard lock(mutex);
    EXPECT_EQ(greeting, "\x05");
}

TEST(HttpRequestTest, ManyThreadsAtOnce) {
    FakeHttpServer server;
    server.On("POST", "/echo",
              [](const test::RecordedRequest& request) { return FakeResponse(200, request.body); });
    std::vector<std::thread> threads;
    // One slot per thread, so the counters need no lock. The bodies differ by thread and round,
    // for example "3-7", so an answer handed to the wrong request would be counted.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                auto options = Options(server.BaseUrl() + "/echo", 1);
                options.bodyText = std::to_string(t) + "-" + std::to_string(i);
                if (HttpRequest(options) != options.bodyText) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    EXPECT_EQ(server.RequestCount(), 80u);
}

// Every failure gives an empty body, says why, and leaves the caller's texts alone.
void ExpectFailure(HttpRequestOptions options, std::optional<HttpError> kind = std::nullopt) {
    std::string cookies = "keep=1", responseCookies = "before", headers = "before";
    options.cookies = &cookies;
    options.responseCookies = &responseCookies;
    options.responseHeaders = &headers;
    const HttpResponse response = HttpFetch(options);
    EXPECT_FALSE(response.Answered()) << options.url;
    if (kind) {
        EXPECT_EQ(HttpErrorName(response.error), HttpErrorName(*kind)) << options.url;
    }
    EXPECT_EQ(HttpRequest(options), "") << options.url;
    EXPECT_EQ(cookies, "keep=1");
    EXPECT_EQ(responseCookies, "before");
    EXPECT_EQ(headers, "before");
}

TEST(HttpRequestFailureTest, ReservedInvalidNamesNeverLeaveTheProgram) {
    FakeHttpServer proxy;
    for (const char* url :
         {"https://parse.ferrodot.invalid/api/", "http://INVALID/", "http://a.invalid./x"}) {
        auto options = Options(url);
        // The proxy would see any attempt to pass the name on, so its zero count shows that the
        // refusal comes before a connection is made. The URLs cover upper case and a trailing dot
        // as well.
        options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
        EXPECT_EQ(HttpRequest(options), "") << url;
    }
    EXPECT_EQ(proxy.RequestCount(), 0u);
}

TEST(HttpRequestFailureTest, ClosedPort) {
    ExpectFailure(Options(Local(test::ClosedPort()) + "/"), HttpError::Refused);
}

TEST(HttpFetchTest, GivesTheStatusBodyAndHeadersOfAnErrorAnswer) {
    RecordingServer server("HTTP/1.1 503 Busy\r\nX-Why: load\r\nContent-Length: 4\r\n\r\nbusy");
    const HttpResponse response = HttpFetch(Options(server.Url()));
    // Answered means that a complete answer arrived, whatever its status; Ok is false for this
    // 503.
    EXPECT_TRUE(response.Answered());
    EXPECT_FALSE(response.Ok());
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, "busy");
    EXPECT_NE(response.headers.find("X-Why: load"), std::string::npos);
}

// The server sends gzip in both rounds, whatever was asked for. The data contains NUL bytes, so
// the string is built with its explicit length of 42, the same number as in Content-Length.
TEST(HttpFetchTest, DecodesACompressedAnswerOnlyWhenAskedTo) {
    // {"code":0,"message":"0"} gzip-compressed.
    const std::string gzipped(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\xce\x4f\x49\x55\xb2\x32\xd0"
        "\x51\xca\x4d\x2d\x2e\x4e\x4c\x07\xb2\x95\x0c\x94\x6a\x01\xfd\xfc\x5f\x8f\x18\x00"
        "\x00\x00",
        42);
    RecordingServer server(
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 42\r\n\r\n" + gzipped);
    auto options = Options(server.Url());
    options.acceptCompressed = true;
    EXPECT_EQ(HttpFetch(options).body, R"({"code":0,"message":"0"})");
    EXPECT_NE(server.Last().find("\r\nAccept-Encoding: "), std::string::npos);
    EXPECT_NE(server.Last().find("gzip"), std::string::npos);

    options.acceptCompressed = false;
    // Without the option no Accept-Encoding is sent, and the compressed bytes reach the caller
    // untouched.
    EXPECT_EQ(HttpFetch(options).body, gzipped);
    EXPECT_EQ(server.Last().find("Accept-Encoding"), std::string::npos);
}

TEST(HttpFetchTest, TotalTimeOutEndsATrickle) {
    std::atomic<bool> done = false;
    RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // Sends about ten bytes a second, far too slow for the announced 1000, yet the connection
        // is never idle for long. A mere idle limit would not end it, but the total of one second
        // does. The loop gives up after 100 rounds, or sooner once done is set or the client hangs
        // up.
        for (int i = 0; i < 100 && !done && test::WriteAll(socket, "x"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto options = Options(Local(server.port()) + "/");
    options.timeoutSeconds = 1;
    ExpectFailure(options, HttpError::Timeout);
    done = true;
}

TEST(HttpFetchTest, ALowSpeedLimitEndsATrickle) {
    std::atomic<bool> done = false;
    RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        for (int i = 0; i < 100 && !done && test::WriteAll(socket, "x"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Ten bytes a second pass the stall limit but not one of a kilobyte a second.
    auto options = Options(Local(server.port()) + "/");
    // Both values work together: less than 1024 bytes a second, kept up for one second, ends the
    // transfer. It is reported as Timeout, like the total limit.
    options.lowSpeedBytesPerSecond = 1024;
    options.lowSpeedSeconds = 1;
    ExpectFailure(options, HttpError::Timeout);
    done = true;
}

TEST(HttpFetchTest, AStopEndsAWaitingTransfer) {
    std::atomic<bool> done = false;
    std::atomic<int> asked = 0;
    RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        // Counted once the request has been read. The stopper waits for this, so the stop reaches
        // a transfer that is waiting for its answer and not one that has yet to start.
        ++asked;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    std::stop_source stop;
    std::thread stopper([&] {
        while (asked == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    auto options = Options(Local(server.port()) + "/");
    options.stop = stop.get_token();
    // HttpFetch is the call that gets interrupted. The HttpRequest after it in ExpectFailure finds
    // the stop already requested and opens nothing, so asked stays at 1.
    ExpectFailure(options, HttpError::Cancelled);
    // Releases the handler, which otherwise loops without end.
    done = true;
    stopper.join();

    // Already stopped: nothing is sent.
    ExpectFailure(options, HttpError::Cancelled);
    EXPECT_EQ(asked, 1);
}

TEST(HttpFetchTest, ACallerCapBelowTheDefault) {
    // No length is announced and the body ends with the connection, so the cap of 1000 has to be
    // applied to the bytes as they come in.
    RecordingServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'z'));
    auto options = Options(server.Url());
    options.maxBodyBytes = 1000;
    ExpectFailure(options, HttpError::TooLarge);
}

TEST(HttpRequestFailureTest, UnusableUrls) {
    for (const char* url :
         {"", "http:///x", "http://a b/", "http://h.example:99999/", "http://user@h.example/",
          "http://h.example/a\r\nX-Injected: 1", "ftp://h.example/"}) {
        // No kind is given, because what matters is that there is no answer. The URLs are, in
        // order: empty, without a host, with a blank in the host, with a port above 65535, with a
        // user name, with a line break, and with another scheme.
        ExpectFailure(Options(url));
    }
}

TEST(HttpRequestFailureTest, ServerClosingEarly) {
    RawTcpServer server([](int socket) {
        test::ReadHttpRequest(socket);
        // The head is complete and sets a cookie, but only 7 of 100 body bytes follow.
        // ExpectFailure then finds the caller's texts unchanged, so the client may fill them only
        // after the whole body is in.
        test::WriteAll(socket,
                       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 100\r\n\r\npartial");
    });
    ExpectFailure(Options(Local(server.port()) + "/"));
}

TEST(HttpRequestFailureTest, ServerClosingWithoutAnswer) {
    RawTcpServer server([](int socket) { test::ReadHttpRequest(socket); });
    ExpectFailure(Options(Local(server.port()) + "/"));
}

TEST(HttpRequestFailureTest, AnnouncedBodyOverTheCap) {
    RawTcpServer server([](int socket) {
        test::ReadHttpRequest(socket);
        // Three bytes are sent, far below the cap, so it is the announced length, one byte too
        // many, that matters here.
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                   std::to_string(kMaxResponseBodyBytes + 1) + "\r\n\r\nxyz");
    });
    ExpectFailure(Options(Local(server.port()) + "/"));
}

TEST(HttpRequestFailureTest, StreamedBodyOverTheCap) {
    RawTcpServer server([](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(1 << 20, 'x');
        // A block is written while sent is still at or below the cap, so a client that kept
        // reading would receive more than the cap. Once the client hangs up, WriteAll fails and
        // the loop ends early.
        for (size_t sent = 0; sent <= kMaxResponseBodyBytes && test::WriteAll(socket, block);) {
            sent += block.size();
        }
    });
    ExpectFailure(Options(Local(server.port()) + "/"));
}

TEST(HttpRequestFailureTest, BodyAtTheCapStillArrives) {
    RawTcpServer server([](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                   std::to_string(kMaxResponseBodyBytes) + "\r\n\r\n");
        test::WriteAll(socket, std::string(kMaxResponseBodyBytes, 'y'));
    });
    // The cap is inclusive: a body of exactly this size passes, one byte more does not.
    EXPECT_EQ(HttpRequest(Options(Local(server.port()) + "/")).size(), kMaxResponseBodyBytes);
}

TEST(HttpRequestFailureTest, UntrustedCertificateIsRefused) {
    test::SelfSigned identity;
    httplib::SSLServer server(identity.cert, identity.key);
    ASSERT_TRUE(server.is_valid());
    int requests = 0;
    server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("secret", "text/plain");
    });
    // Binding before the thread starts makes the port known and lets it accept connections before
    // the URL is used.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    ExpectFailure(Options("https://127.0.0.1:" + std::to_string(port) + "/"), HttpError::Tls);
    server.stop();
    thread.join();
    // Read after the join, so the plain int needs no lock. Zero shows that the handshake failed
    // before a request was sent.
    EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace ferrodot
