#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "site/qr_login.h"

namespace ferrodot::site {

// How long a log-in code can be scanned once the site has given it.
inline constexpr std::chrono::seconds kQrCodeLifetime{180};

// What a log-in run reports, from its own thread. The handlers must not block.
struct QrLoginEvents {
    std::function<void(const QrCode&)> codeReady;  // a new code to show; polling starts
    // Every poll's answer; Expired, Success and Failed end the run. A code still unconfirmed at
    // the end of its lifetime ends as Expired without asking the site again.
    std::function<void(const QrPollResult&)> polled;
    std::function<void(const std::string& message)> generateFailed;
};

// Asks for a code and polls it on a thread of its own until it is confirmed, expires or fails.
// Stop (and the destructor) ends the wait or the request in flight at once and joins:
// afterwards no handler runs.
class QrLoginPoller {
  public:
    QrLoginPoller(const QrLoginClient& client, std::chrono::milliseconds period,
                  QrLoginEvents events, std::chrono::milliseconds lifetime = kQrCodeLifetime);
    ~QrLoginPoller();
    QrLoginPoller(const QrLoginPoller&) = delete;
    QrLoginPoller& operator=(const QrLoginPoller&) = delete;

    // Stops a run in progress, then starts a new one with a new code.
    void Start();
    void Stop();

  private:
    void Run(const std::stop_token& stop);
    // Waits until `until`; false when stopped meanwhile.
    bool Pause(const std::stop_token& stop, std::chrono::steady_clock::time_point until);

    const QrLoginClient& client_;
    std::chrono::milliseconds period_;
    std::chrono::milliseconds lifetime_;
    QrLoginEvents events_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace ferrodot::site
