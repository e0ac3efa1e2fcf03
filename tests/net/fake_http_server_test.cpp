/*
 * Exercises the fake HTTP server through a real httplib client on the loopback address. Handlers
 * or a folder are registered first, then the client sends its requests, and the answers are
 * compared, in two of the tests along with what the server recorded. Each test builds its own
 * server, so no recorded request carries over.
 */
#include "support/fake_http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace ferrodot::test {
namespace {

TEST(FakeHttpServerTest, AnswersRegisteredHandlersAndRecordsRequests) {
    FakeHttpServer server;
    server.On("GET", "/fixed", FakeResponse{201, "hello", "text/plain", {{"Set-Cookie", "a=1"}}});
    server.On("POST", "/echo", [](const RecordedRequest& request) {
        return FakeResponse{200, request.method + " " + request.query + " " + request.body};
    });

    httplib::Client client("127.0.0.1", server.port());
    auto fixed = client.Get("/fixed?x=1&y=%20", {{"X-Test", "yes"}});
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->status, 201);
    EXPECT_EQ(fixed->body, "hello");
    EXPECT_EQ(fixed->get_header_value("Set-Cookie"), "a=1");
    auto echo = client.Post("/echo?q", "payload", "text/plain");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->body, "POST q payload");
    auto missing = client.Get("/nowhere");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/fixed");
    // The query is recorded without its question mark and undecoded, so %20 stays as sent.
    EXPECT_EQ(requests[0].query, "x=1&y=%20");
    // Header lookup ignores case: the client sent X-Test.
    EXPECT_EQ(requests[0].Header("x-test"), "yes");
    // The client did not send this name, so it must not appear among the recorded headers.
    EXPECT_FALSE(requests[0].HasHeader("REMOTE_ADDR"));
    EXPECT_EQ(requests[1].body, "payload");
    // A request without a handler gets 404 yet is recorded like the others.
    EXPECT_EQ(requests[2].path, "/nowhere");
}

TEST(FakeHttpServerTest, ServesFilesWithRanges) {
    TempDir dir;
    WriteFile(dir / "clip.bin", "0123456789");
    FakeHttpServer server;
    server.ServeFolder("/media/", dir.path());

    httplib::Client client("127.0.0.1", server.port());
    auto whole = client.Get("/media/clip.bin");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "0123456789");
    // An open range runs to the last byte: offsets 4 to 9 of 10, which makes six bytes.
    auto tail = client.Get("/media/clip.bin", {{"Range", "bytes=4-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, "456789");
    EXPECT_EQ(tail->get_header_value("Content-Range"), "bytes 4-9/10");
    auto missing = client.Get("/media/none.bin");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(FakeHttpServerTest, RecordsRequestsFromManyThreads) {
    FakeHttpServer server;
    server.On("GET", "/n", FakeResponse{200, "ok"});
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.port());
            for (int j = 0; j < 5; ++j) client.Get("/n");
        });
    }
    for (auto& thread : threads) thread.join();
    // Eight threads send five requests each, 40 in all. The exact count afterwards shows that none
    // was lost or recorded twice.
    EXPECT_TRUE(server.WaitForRequests(40));
    EXPECT_EQ(server.RequestCount(), 40u);
}

}  // namespace
}  // namespace ferrodot::test
