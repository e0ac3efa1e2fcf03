/*
 * Runs one QR log-in on a background thread: it fetches a code, then alternates a pause with a
 * poll until a final state or the end of the code's lifetime. The handlers run on that thread, so
 * Stop and Start, which join it, must be called from another one.
 */
#include "site/qr_login_poller.h"

#include <algorithm>
#include <utility>

namespace ferrodot::site {

QrLoginPoller::QrLoginPoller(const QrLoginClient& client, std::chrono::milliseconds period,
                             QrLoginEvents events, std::chrono::milliseconds lifetime)
    : client_(client), period_(period), lifetime_(lifetime), events_(std::move(events)) {}

QrLoginPoller::~QrLoginPoller() {
    Stop();
}

void QrLoginPoller::Start() {
    Stop();
    thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

void QrLoginPoller::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();  // wakes the pause and ends the request in flight
    thread_.join();
}

bool QrLoginPoller::Pause(const std::stop_token& stop,
                          std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    // Nothing but the stop wakes it early.
    wake_.wait_until(lock, stop, until, [] { return false; });
    return !stop.stop_requested();
}

void QrLoginPoller::Run(const std::stop_token& stop) {
    SiteResult<QrCode> code = client_.Generate(stop);
    // Checked before the result, so that a request ended by Stop is not reported as
    // generateFailed.
    if (stop.stop_requested()) return;
    if (!code.Ok()) {
        if (events_.generateFailed) events_.generateFailed(code.Error().message);
        return;
    }
    const auto expires = std::chrono::steady_clock::now() + lifetime_;
    if (events_.codeReady) events_.codeReady(code.Value());
    for (;;) {
        const auto next = std::chrono::steady_clock::now() + period_;
        // The pause ends at the next poll or at expiry, whichever is earlier. With a 2 s period
        // and 179 s of 180 gone it lasts 1 s, and the run then ends as Expired.
        if (!Pause(stop, std::min(next, expires))) return;
        QrPollResult result;
        if (std::chrono::steady_clock::now() >= expires) {
            result.state = QrLoginState::Expired;
        } else {
            result = client_.Poll(code.Value().key, stop);
            if (stop.stop_requested()) return;
        }
        if (events_.polled) events_.polled(result);
        if (result.state != QrLoginState::NotScanned &&
            result.state != QrLoginState::ScannedNotConfirmed)
            return;
    }
}

}  // namespace ferrodot::site
