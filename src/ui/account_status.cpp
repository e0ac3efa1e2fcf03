/*
 * Reads the login state from the site on a background thread and shows it in a label. Refresh
 * copies the cookie before the thread starts, and the finished text comes back through the event
 * loop to Show, so the label is touched only on this object's thread.
 */
#include "ui/account_status.h"

#include <QLabel>

#include <stop_token>
#include <string>

#include "app/background_threads.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "service_client/cookie_setting.h"
#include "site/account_info.h"
#include "ui/widget_text.h"

namespace ferrodot {

AccountStatus::AccountStatus(QLabel& label, HttpClient& http, site::SiteEndpoints endpoints,
                             const Services& services, QObject* parent)
    : QObject(parent),
      label_(label),
      http_(http),
      endpoints_(std::move(endpoints)),
      settings_(services.settings),
      logger_(services.logger),
      threads_(services.threads) {
    label_.setTextFormat(Qt::PlainText);  // the name comes from the site
    label_.setText(QString::fromUtf8("未登录"));
}

AccountStatus::~AccountStatus() {
    Stop();
}

void AccountStatus::Stop() {
    // Requested before the wait, so a read in flight can end early; a stop_source cannot be reset,
    // so Refresh returns at once from here on.
    reads_.request_stop();
    threads_.Stop(this);
}

void AccountStatus::Refresh() {
    if (reads_.stop_requested()) return;
    const unsigned generation = ++generation_;
    const std::string cookie = CookieHeaderFromSetting(settings_.CookieSetting());
    threads_.Start(
        this,
        [this, generation, cookie](const std::stop_token& stop) {
            const site::SiteResult<site::AccountInfo> account =
                site::ReadAccountInfo(http_, endpoints_, cookie, stop);
            // A cancelled read is not a failure: label and log stay as they are.
            if (stop.stop_requested()) return;
            std::string text = "未登录";
            if (account.Ok())
                text = site::AccountStatusText(account.Value());
            else
                logger_.WriteLog(account.Error().message, LogLevel::Warn);
            QMetaObject::invokeMethod(
                this, [this, generation, text] { Show(generation, Q(text)); },
                Qt::QueuedConnection);
        },
        "读取登录状态", reads_);
}

void AccountStatus::Show(unsigned generation, const QString& text) {
    // After two quick refreshes generation_ is 2, so a late answer carrying 1 is dropped.
    if (generation == generation_) label_.setText(text);
}

}  // namespace ferrodot
