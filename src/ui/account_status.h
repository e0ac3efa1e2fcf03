#pragma once

#include <QObject>

#include <stop_token>

#include "app/services.h"
#include "net/http_client.h"
#include "site/site_api.h"

class QLabel;

namespace ferrodot {

// The label that says who is logged in: "已登录：NAME（大会员）", "已登录：NAME" or "未登录".
// The site is asked on a thread of its own; a failure shows "未登录" and logs a warning.
class AccountStatus final : public QObject {
  public:
    AccountStatus(QLabel& label, HttpClient& http, site::SiteEndpoints endpoints,
                  const Services& services, QObject* parent = nullptr);
    ~AccountStatus() override;

    // UI thread: reads the account of the current cookie setting anew.
    void Refresh();
    // UI thread: cancels a read in progress and waits for it; no read starts afterwards.
    void Stop();

  private:
    void Show(unsigned generation, const QString& text);

    QLabel& label_;
    HttpClient& http_;
    site::SiteEndpoints endpoints_;
    const Preferences& settings_;  // the cookie setting
    Logger& logger_;
    unsigned generation_ = 0;  // only the latest read reaches the label
    BackgroundThreads& threads_;
    std::stop_source reads_;  // the stop of every read; once requested, none starts
};

}  // namespace ferrodot
