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
    cancel_.store(false);
    thread_ = std::thread([this] { Run(); });
}

void QrLoginPoller::Stop() {
    {
        std::lock_guard lock(mutex_);
        cancel_.store(true);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool QrLoginPoller::Pause() {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, period_, [this] { return cancel_.load(); });
}

void QrLoginPoller::Run() {
    SiteResult<QrCode> code = client_.Generate(&cancel_);
    if (cancel_.load()) return;
    if (!code.Ok()) {
        if (events_.generateFailed) events_.generateFailed(code.Error().message);
        return;
    }
    if (events_.codeReady) events_.codeReady(code.Value());
    while (Pause()) {
        const QrPollResult result = client_.Poll(code.Value().key, &cancel_);
        if (cancel_.load()) return;
        if (events_.polled) events_.polled(result);
        if (result.state != QrLoginState::NotScanned &&
            result.state != QrLoginState::ScannedNotConfirmed)
            return;
    }
}

}  // namespace ferrodot::site
