#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_http_server.h"

namespace ferrodot::test {

// The log-in endpoints of the video site over loopback. Each generate answers a new code
// ("https://login.test/qr?k=key1", key "key1", then key2, ...); each poll answers the next
// queued state, or the last one again when none is left (86101 at first). A success answer
// sets the five log-in cookies.
class FakePassport {
  public:
    // What a successful poll sets, as the client should send it back.
    static constexpr const char* kCookieHeader =
        "SESSDATA=d8f3a1%2C1780000000%2Cab12c%2A31; bili_jct=0123456789abcdef; "
        "DedeUserID=42; DedeUserID__ckMd5=feedbeef; sid=s1d2";

    FakePassport();
    ~FakePassport();
    FakePassport(const FakePassport&) = delete;
    FakePassport& operator=(const FakePassport&) = delete;

    // "http://127.0.0.1:PORT", for FERRODOT_SITE_PASSPORT or SiteEndpoints::passport.
    std::string BaseUrl() const { return server_.BaseUrl(); }
    FakeHttpServer& server() { return server_; }

    // Queues the states of the next polls (86101, 86090, 86038, 0, ...).
    void QueueStates(const std::vector<int>& codes);
    std::size_t Generated() const;
    // From now on each poll waits (up to 20 s) until ReleasePolls before it answers.
    void HoldPolls();
    void ReleasePolls();
    // True once a poll is being held.
    bool WaitForHeldPoll();
    // Held polls that have answered so far (released or timed out).
    int HeldAnswered() const;
    std::size_t Polls() const;
    // The keys the polls asked for, in order.
    std::vector<std::string> PolledKeys() const;

  private:
    FakeResponse Poll();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> states_;
    int lastState_ = 86101;
    bool holding_ = false;
    int held_ = 0;
    int heldAnswered_ = 0;
    std::size_t generated_ = 0;
    FakeHttpServer server_;  // last: it goes first, while its handlers' state still lives
};

}  // namespace ferrodot::test
