#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "site/qr_login.h"
#include "site/qr_login_poller.h"

class QLabel;
class QPushButton;

namespace ferrodot {

class QrCodeView;

// "扫码登录": the QR code of the log-in address, a state line and "刷新". Polls and draws the
// code on a thread of its own; closing stops the polling at once. A code that is not confirmed
// within its lifetime shows "二维码已过期". On success hands the cookie header to `loggedIn`
// (UI thread) and closes with Accepted.
class QrLoginDialog final : public QDialog {
  public:
    using LoggedIn = std::function<void(const std::string& cookieHeader)>;

    QrLoginDialog(const site::QrLoginClient& client, LoggedIn loggedIn,
                  std::chrono::milliseconds pollPeriod = std::chrono::seconds(2),
                  std::chrono::milliseconds codeLifetime = site::kQrCodeLifetime,
                  QWidget* parent = nullptr);
    ~QrLoginDialog() override;

    // The address the code on screen stands for ("" while there is none).
    const QString& shownAddress() const { return shownAddress_; }

    void done(int result) override;

  private:
    void Refresh();
    void ShowCode(const site::QrCode& code, const QImage& image);
    void ShowPoll(const site::QrPollResult& result);
    void ShowFailure(const QString& message);

    LoggedIn loggedIn_;
    QrCodeView* image_;
    QLabel* state_;
    QPushButton* refresh_;
    QString shownAddress_;
    std::unique_ptr<site::QrLoginPoller> poller_;
};

}  // namespace ferrodot
