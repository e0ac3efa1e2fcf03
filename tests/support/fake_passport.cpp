/*
 * Plays the server side of a QR-code log-in: one route hands out numbered keys, the other reports
 * the log-in state and, on code 0, sets the session cookies. Tests queue states, and each poll
 * takes the next one under the mutex. HoldPolls parks polls on the condition variable so that a
 * test can act while a request is in flight, WaitForHeldPoll reports that this point is reached,
 * and ReleasePolls lets them go. The key a poll carries does not affect its answer.
 */
#include "support/fake_passport.h"

#include <chrono>

namespace ferrodot::test {
namespace {

constexpr const char* kGeneratePath = "/x/passport-login/web/qrcode/generate";
constexpr const char* kPollPath = "/x/passport-login/web/qrcode/poll";

}  // namespace

FakePassport::FakePassport() {
    server_.On("GET", kGeneratePath, [this](const RecordedRequest&) {
        std::lock_guard lock(mutex_);
        const std::string key = "key" + std::to_string(++generated_);
        return FakeResponse{200,
                            R"({"code":0,"message":"0","data":{"url":"https://login.test/qr?k=)" +
                                key + R"(","qrcode_key":")" + key + R"("}})",
                            "application/json"};
    });
    server_.On("GET", kPollPath, [this](const RecordedRequest&) { return Poll(); });
}

FakePassport::~FakePassport() {
    // Without this a parked poll could sit out the rest of its 20 seconds while the server is
    // being torn down.
    ReleasePolls();
}

FakeResponse FakePassport::Poll() {
    int code = 86101;
    {
        std::unique_lock lock(mutex_);
        if (holding_) {
            ++held_;
            // WaitForHeldPoll sleeps on the same condition variable as the parked polls, hence
            // notify_all: notify_one could wake only another poll.
            changed_.notify_all();
            // The wait gives up the mutex, so tests can still queue states. The state is picked
            // afterwards, which means one queued during the hold is the one this poll answers.
            changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !holding_; });
            ++heldAnswered_;
        }
        if (!states_.empty()) {
            // With 86101 and 0 queued, three polls answer 86101, 0 and 0: the last state sticks
            // once the deque is empty.
            lastState_ = states_.front();
            states_.pop_front();
        }
        code = lastState_;
    }
    const std::string body = R"({"code":0,"message":"0","data":{"url":"","refresh_token":"",)"
                             R"("timestamp":0,"code":)" +
                             std::to_string(code) + R"(,"message":""}})";
    // The outer code is 0 in either case; the log-in state sits in data.code, and only state 0
    // brings cookies.
    if (code != 0) return FakeResponse{200, body, "application/json"};
    const char* const path = "; Path=/; Domain=bilibili.com; Expires=Tue, 15 Jun 2027 00:00:00 GMT";
    return FakeResponse{200,
                        body,
                        "application/json",
                        {{"Set-Cookie", std::string("SESSDATA=d8f3a1%2C1780000000%2Cab12c%2A31") +
                                            path + "; HttpOnly; Secure"},
                         {"Set-Cookie", std::string("bili_jct=0123456789abcdef") + path},
                         {"Set-Cookie", std::string("DedeUserID=42") + path},
                         {"Set-Cookie", std::string("DedeUserID__ckMd5=feedbeef") + path},
                         {"Set-Cookie", std::string("sid=s1d2") + path}}};
}

void FakePassport::HoldPolls() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakePassport::ReleasePolls() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
}

bool FakePassport::WaitForHeldPoll() {
    std::unique_lock lock(mutex_);
    // held_ only grows, so after the first held poll this returns true at once, even when that
    // poll has long been released.
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_ > 0; });
}

int FakePassport::HeldAnswered() const {
    std::lock_guard lock(mutex_);
    return heldAnswered_;
}

void FakePassport::QueueStates(const std::vector<int>& codes) {
    std::lock_guard lock(mutex_);
    states_.insert(states_.end(), codes.begin(), codes.end());
}

std::size_t FakePassport::Generated() const {
    std::lock_guard lock(mutex_);
    return generated_;
}

std::size_t FakePassport::Polls() const {
    return PolledKeys().size();
}

std::vector<std::string> FakePassport::PolledKeys() const {
    std::vector<std::string> keys;
    for (const RecordedRequest& request : server_.Requests()) {
        if (request.path == kPollPath && request.query.starts_with("qrcode_key="))
            keys.push_back(request.query.substr(11));
    }
    return keys;
}

}  // namespace ferrodot::test
