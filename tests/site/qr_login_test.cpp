/*
 * Takes the QR login through all its steps against a fake passport server: getting a code, polling
 * its key, and building the cookie header from a success. The client answers one call at a time
 * and turns whatever comes back into a state or an error. The poller runs on its own after Start,
 * fetching a code and polling it until a state ends the run, the code's lifetime is over or Stop
 * is called. Its events arrive while the test thread waits, so the tests gather them under a mutex
 * or in an atomic counter.
 */
#include "site/qr_login.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "site/qr_login_poller.h"
#include "support/fake_passport.h"

namespace ferrodot::site {
namespace {

using test::FakePassport;
using test::FakeResponse;

class QrLoginTest : public ::testing::Test {
  protected:
    // Both addresses lead to the fake server, so no call of the client reaches the real site.
    SiteEndpoints Endpoints() const {
        SiteEndpoints endpoints;
        endpoints.passport = passport.BaseUrl();
        endpoints.api = passport.BaseUrl();
        return endpoints;
    }

    // The order of these members matters: they are built from top to bottom, and client needs http
    // and the address of a running passport. Being last, client is also destroyed first.
    FakePassport passport;
    DefaultHttpClient http;
    QrLoginClient client{http, Endpoints(), 10};
};

TEST_F(QrLoginTest, GenerateGivesTheAddressAndKeyAndAsksAsABrowserFromTheSite) {
    const SiteResult<QrCode> code = client.Generate();
    ASSERT_TRUE(code.Ok()) << code.Error().message;
    EXPECT_EQ(code.Value().url, "https://login.test/qr?k=key1");
    EXPECT_EQ(code.Value().key, "key1");
    const test::RecordedRequest request = passport.server().Requests().at(0);
    // Only the start is compared, so the rest of the agent text is free to change.
    EXPECT_TRUE(request.Header("User-Agent").starts_with("Mozilla/5.0"));
    EXPECT_EQ(request.Header("Referer"), "https://www.bilibili.com/");
}

TEST_F(QrLoginTest, PollAnswersBecomeStatesAndSuccessGivesTheCookieHeader) {
    passport.QueueStates({86101, 86090, 86038, 86039, 0});
    // One state for each queued code, in order: 86101 is not scanned, 86090 scanned but not
    // confirmed, 86038 expired and 0 success. 86039 ends as Failed.
    const std::vector<QrLoginState> expected = {
        QrLoginState::NotScanned, QrLoginState::ScannedNotConfirmed, QrLoginState::Expired,
        QrLoginState::Failed, QrLoginState::Success};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QrPollResult result = client.Poll("key1");
        EXPECT_EQ(result.state, expected[i]) << "poll " << i;
        // Only the last poll, at i = 4, may carry a cookie; the states before it must leave it
        // empty.
        EXPECT_EQ(result.cookie, i + 1 == expected.size() ? FakePassport::kCookieHeader : "");
    }
    EXPECT_EQ(passport.PolledKeys(), std::vector<std::string>(5, "key1"));
}

// The header has an order of its own, starting with SESSDATA and bili_jct, whatever order the
// cookies came in. Header names match in any case, attributes such as Path are dropped, and
// cookies that play no part in the login are left out. Values keep their percent encoding, so
// a%2Cb is not decoded.
TEST(LoginCookieHeaderTest, FromTheSetCookieLinesElseFromTheSuccessAddress) {
    struct Case {
        const char* headers;
        const char* url;
        const char* cookie;
    };
    // Without SESSDATA there is no login, so bili_jct alone gives an empty header, and SESSDATA2
    // must not pass for it by its prefix. The last row has a space and a quote in its values, and
    // nothing of it is used.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nset-cookie: sid=4; Path=/\r\nSet-Cookie: DedeUserID=2\r\n"
         "Set-Cookie: SESSDATA=a%2Cb; HttpOnly\r\nSet-Cookie: other=9\r\n"
         "Set-Cookie: bili_jct=c\r\n\r\n",
         "", "SESSDATA=a%2Cb; bili_jct=c; DedeUserID=2; sid=4"},
        {"HTTP/1.1 200 OK\r\n\r\n",
         "https://x.test/cross?DedeUserID=2&DedeUserID__ckMd5=m&Expires=1&SESSDATA=a%2Cb"
         "&bili_jct=c&gourl=https%3A%2F%2Fwww.test",
         "SESSDATA=a%2Cb; bili_jct=c; DedeUserID=2; DedeUserID__ckMd5=m"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: bili_jct=c\r\n\r\n", "https://x.test/cross?a=1", ""},
        {"HTTP/1.1 200 OK\r\n\r\n", "https://x.test/?SESSDATA2=b&bili_jct=c", ""},
        {"HTTP/1.1 200 OK\r\n\r\n", "https://x.test/?SESSDATA=a b&bili_jct=c\"d", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginCookieHeader(c.headers, c.url), c.cookie) << c.headers << c.url;
}

TEST_F(QrLoginTest, BrokenAnswersAreFailuresWithAReasonNeverExceptions) {
    // Some rows break one field of an otherwise good answer, such as a number as url or a
    // semicolon in the key. The last row has a usable address and key, so only its padding of 10
    // << 20 characters, 10 MiB, makes it fail.
    const std::vector<FakeResponse> answers = {
        {500, "oops"},
        {200, "not json"},
        {200, "[1,2]"},
        {200, R"({"code":-412,"message":"请求被拦截"})"},
        {200, R"({"code":0,"data":{"url":5,"qrcode_key":"k"}})"},
        {200, R"({"code":0,"data":{"url":"u","qrcode_key":"k;x"}})"},
        {200, R"({"code":0,"data":{"code":"86101"}})"},
        {200, R"({"code":0,"data":{"code":0}})"},  // success without any cookie
        // An address no code could show, and an answer far beyond any real one.
        {200, R"({"code":0,"data":{"url":")" + std::string(4000, 'a') + R"(","qrcode_key":"k"}})"},
        {200, R"({"code":0,"data":{"url":"u","qrcode_key":"k","pad":")" +
                  std::string(10 << 20, 'a') + R"("}})"},
    };
    // Each answer is served on both paths, so it has to fail as a new code and as a poll result.
    // Both failures must also bring a message to show.
    for (const FakeResponse& answer : answers) {
        passport.server().On("GET", "/x/passport-login/web/qrcode/generate", answer);
        passport.server().On("GET", "/x/passport-login/web/qrcode/poll", answer);
        const SiteResult<QrCode> code = client.Generate();
        ASSERT_FALSE(code.Ok()) << answer.body;
        EXPECT_FALSE(code.Error().message.empty());
        const QrPollResult poll = client.Poll("key1");
        EXPECT_EQ(poll.state, QrLoginState::Failed) << answer.body;
        EXPECT_FALSE(poll.message.empty());
    }
    EXPECT_EQ(client.Poll("a&b=c").state, QrLoginState::Failed) << "a key is never spliced in";
}

TEST_F(QrLoginTest, ACodeNotConfirmedWithinItsLifetimeEndsAsExpired) {
    passport.QueueStates({86101});  // and so on, for ever
    // The callbacks hold references to these three, so they are declared before the poller and
    // outlive it.
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<QrLoginState> states;
    // The server never reports 86038 here, so Expired can only come from the poller's own limit of
    // 300 ms. At 10 ms between polls there is time for several answers before that. Callbacks
    // nobody needs are passed as null.
    QrLoginPoller poller(client, std::chrono::milliseconds(10),
                         QrLoginEvents{nullptr,
                                       [&](const QrPollResult& result) {
                                           std::lock_guard lock(mutex);
                                           states.push_back(result.state);
                                           ended.notify_all();
                                       },
                                       nullptr},
                         std::chrono::milliseconds(300));
    poller.Start();
    {
        // The lock ends with this block: the callback takes the same mutex and must not find it
        // held while the poller is being stopped.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(20), [&] {
            return !states.empty() && states.back() == QrLoginState::Expired;
        }));
    }
    // Counted before Stop, so that the poller has to have ended by itself: at 10 ms a poll, the
    // pause would let about ten more through.
    const std::size_t polls = passport.Polls();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    poller.Stop();
    EXPECT_EQ(passport.Polls(), polls) << "polled after the code expired";
    EXPECT_EQ(states.front(), QrLoginState::NotScanned);
}

// Stop has to work in the middle of a transfer, not only between two polls. The server therefore
// holds back its answer to the first poll, and every kind of event raises the same counter, so any
// late one shows.
TEST_F(QrLoginTest, StoppingThePollerCancelsTheRequestInFlightAndEndsTheEvents) {
    passport.HoldPolls();
    std::atomic<int> events{0};
    QrLoginPoller poller(
        client, std::chrono::milliseconds(10),
        QrLoginEvents{[&](const QrCode&) { ++events; }, [&](const QrPollResult&) { ++events; },
                      [&](const std::string&) { ++events; }});
    poller.Start();
    // Makes sure that a poll has reached the server; otherwise Stop might come before there was a
    // request to cancel.
    ASSERT_TRUE(passport.WaitForHeldPoll());
    // Returns while the server still holds the answer: the transfer was cancelled.
    poller.Stop();
    EXPECT_EQ(passport.HeldAnswered(), 0);
    const int afterStop = events.load();
    // The one event is the code itself. The cancelled poll is reported neither as a result nor as
    // a failure.
    EXPECT_EQ(afterStop, 1) << "only the code was shown";
    // Letting the held answer go now must change nothing: no event follows and no second poll was
    // made.
    passport.ReleasePolls();
    EXPECT_EQ(passport.Polls(), 1u);
    EXPECT_EQ(events.load(), afterStop);
}

TEST_F(QrLoginTest, PollerPollsUntilTheStateEndsTheRun) {
    passport.QueueStates({86101, 86090, 0});
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<QrLoginState> states;
    QrLoginPoller poller(client, std::chrono::milliseconds(10),
                         QrLoginEvents{nullptr,
                                       [&](const QrPollResult& result) {
                                           std::lock_guard lock(mutex);
                                           states.push_back(result.state);
                                           ended.notify_all();
                                       },
                                       nullptr});
    poller.Start();
    {
        std::unique_lock lock(mutex);
        // The predicate runs with the mutex held, so reading the size is free of races. The time
        // limit turns a poller that stalls into a failed test instead of a hang.
        ASSERT_TRUE(
            ended.wait_for(lock, std::chrono::seconds(10), [&] { return states.size() == 3; }));
    }
    poller.Stop();
    EXPECT_EQ(states, (std::vector<QrLoginState>{QrLoginState::NotScanned,
                                                 QrLoginState::ScannedNotConfirmed,
                                                 QrLoginState::Success}));
    // Three states were queued and the third ends the run, so a fourth poll would mean that
    // Success did not stop it.
    EXPECT_EQ(passport.Polls(), 3u) << "no poll after the success";
}

}  // namespace
}  // namespace ferrodot::site
