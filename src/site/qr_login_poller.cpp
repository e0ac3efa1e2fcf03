#include "site/qr_login_poller.h"

#include <utility>

namespace ferrodot::site {

QrLoginPoller::QrLoginPoller(const QrLoginClient& client, std::chrono::milliseconds period,
                             QrLoginEvents events)
    : client_(client), period_(period), events_(std::move(events)) {}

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

bool QrLoginPoller::Pause(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // Nothing but the stop wakes it early.
    wake_.wait_for(lock, stop, period_, [] { return false; });
    return !stop.stop_requested();
}

void QrLoginPoller::Run(const std::stop_token& stop) {
    SiteResult<QrCode> code = client_.Generate(stop);
    if (stop.stop_requested()) return;
    if (!code.Ok()) {
        if (events_.generateFailed) events_.generateFailed(code.Error().message);
        return;
    }
    if (events_.codeReady) events_.codeReady(code.Value());
    while (Pause(stop)) {
        const QrPollResult result = client_.Poll(code.Value().key, stop);
        if (stop.stop_requested()) return;
        if (events_.polled) events_.polled(result);
        if (result.state != QrLoginState::NotScanned &&
            result.state != QrLoginState::ScannedNotConfirmed)
            return;
    }
}

}  // namespace ferrodot::site
