#pragma once

#include <QDialog>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "site/qr_login.h"

class QLabel;
class QPushButton;

namespace ferrodot {

namespace site {
class QrLoginPoller;
}

// "扫码登录": the QR code of the log-in address, a state line and "刷新". Polls on a thread of
// its own; closing stops the polling at once. On success hands the cookie header to `loggedIn`
// (UI thread) and closes with Accepted.
class QrLoginDialog final : public QDialog {
  public:
    using LoggedIn = std::function<void(const std::string& cookieHeader)>;

    QrLoginDialog(const site::QrLoginClient& client, LoggedIn loggedIn,
                  std::chrono::milliseconds pollPeriod = std::chrono::seconds(2),
                  QWidget* parent = nullptr);
    ~QrLoginDialog() override;

    // The address the code on screen stands for ("" while there is none).
    const QString& shownAddress() const { return shownAddress_; }

    void done(int result) override;

  private:
    void Refresh();
    void ShowCode(const site::QrCode& code);
    void ShowPoll(const site::QrPollResult& result);
    void ShowFailure(const QString& message);

    LoggedIn loggedIn_;
    QLabel* image_;
    QLabel* state_;
    QPushButton* refresh_;
    QString shownAddress_;
    std::unique_ptr<site::QrLoginPoller> poller_;
};

}  // namespace ferrodot
