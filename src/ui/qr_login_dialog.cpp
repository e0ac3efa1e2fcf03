/*
 * Runs a login by QR code, from fetching the code to handing over the cookie. The poller reports
 * from its own thread, and each report is queued to the UI thread, where ShowCode, ShowPoll or
 * ShowFailure updates the widgets. Success passes the cookie to the callback and accepts the
 * dialog; an expired code or a failure reveals the refresh button, which starts again.
 */
#include "ui/qr_login_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "site/qr_login_poller.h"
#include "ui/qr_code_image.h"
#include "ui/qr_code_view.h"
#include "ui/widget_text.h"

namespace ferrodot {

namespace {

// Failed shares the final return with any value outside the enum. Without a default case,
// compilers can warn when a new state is not handled.
QString StateText(site::QrLoginState state) {
    switch (state) {
        case site::QrLoginState::NotScanned:
            return QString::fromUtf8("请使用手机客户端扫描二维码");
        case site::QrLoginState::ScannedNotConfirmed:
            return QString::fromUtf8("已扫描，请在手机上确认");
        case site::QrLoginState::Expired:
            return QString::fromUtf8("二维码已过期");
        case site::QrLoginState::Success:
            return QString::fromUtf8("登录成功");
        case site::QrLoginState::Failed:
            break;
    }
    return QString::fromUtf8("登录失败");
}

}  // namespace

QrLoginDialog::QrLoginDialog(const site::QrLoginClient& client, LoggedIn loggedIn,
                             std::chrono::milliseconds pollPeriod,
                             std::chrono::milliseconds codeLifetime, QWidget* parent)
    : QDialog(parent), loggedIn_(std::move(loggedIn)) {
    setWindowTitle(QString::fromUtf8("扫码登录"));
    image_ = Named(new QrCodeView, "二维码图片");
    state_ = Named(new QLabel, "扫码状态标签");
    state_->setTextFormat(Qt::PlainText);  // failure texts come from the site
    state_->setAlignment(Qt::AlignCenter);
    state_->setWordWrap(true);
    refresh_ = Named(new QPushButton(QString::fromUtf8("刷新")), "刷新按钮");
    // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press this
    // one.
    refresh_->setAutoDefault(false);
    refresh_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(image_, 1);
    layout->addWidget(state_);
    layout->addWidget(refresh_, 0, Qt::AlignCenter);

    // The handlers run on the poller's thread: each only queues a call to this dialog, which
    // Qt drops once the dialog is gone. The code is drawn there too, so a long address never
    // holds up the window.
    site::QrLoginEvents events;
    // The queued call outlives the handler, so code and image are captured by value and not by
    // reference.
    events.codeReady = [this](const site::QrCode& code) {
        QImage image = QrCodeImage(code.url);
        QMetaObject::invokeMethod(
            this, [this, code, image = std::move(image)] { ShowCode(code, image); },
            Qt::QueuedConnection);
    };
    events.polled = [this](const site::QrPollResult& result) {
        QMetaObject::invokeMethod(
            this, [this, result] { ShowPoll(result); }, Qt::QueuedConnection);
    };
    events.generateFailed = [this](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { ShowFailure(Q(message)); }, Qt::QueuedConnection);
    };
    poller_ =
        std::make_unique<site::QrLoginPoller>(client, pollPeriod, std::move(events), codeLifetime);
    connect(refresh_, &QPushButton::clicked, this, &QrLoginDialog::Refresh);
    // Fetching begins during construction, before the dialog is shown; poller_ and the widgets
    // must exist by now.
    Refresh();
}

QrLoginDialog::~QrLoginDialog() {
    // Covers a dialog destroyed without passing through done(); the handlers capture this, so the
    // poller must not outlive it.
    poller_->Stop();
}

// accept() and reject() both end here, so polling stops however the dialog is finished.
void QrLoginDialog::done(int result) {
    // The request in flight is cancelled, so this returns at once.
    poller_->Stop();
    QDialog::done(result);
}

void QrLoginDialog::Refresh() {
    // The old code and its address are removed before the poller starts, so an outdated code is
    // not on view while the new one is fetched.
    refresh_->hide();
    image_->Clear();
    shownAddress_.clear();
    state_->setText(QString::fromUtf8("正在获取二维码..."));
    poller_->Start();
}

void QrLoginDialog::ShowCode(const site::QrCode& code, const QImage& image) {
    // A null image means the address could not be encoded. With nothing to scan, polling is
    // stopped until the user refreshes.
    if (image.isNull()) {
        ShowFailure(QString::fromUtf8("无法生成二维码"));
        poller_->Stop();
        return;
    }
    image_->SetImage(image);
    shownAddress_ = Q(code.url);
    state_->setText(StateText(site::QrLoginState::NotScanned));
    // Grown to show the whole code unscaled where the screen has room; never shrunk.
    const QSize wanted = sizeHint().expandedTo(size());
    // expandedTo takes the larger value per dimension: a hint of 300x400 and a size of 350x380
    // give 350x400.
    if (wanted != size()) resize(wanted);
}

void QrLoginDialog::ShowPoll(const site::QrPollResult& result) {
    switch (result.state) {
        case site::QrLoginState::NotScanned:
        case site::QrLoginState::ScannedNotConfirmed:
            state_->setText(StateText(result.state));
            return;
        case site::QrLoginState::Expired:
            state_->setText(StateText(result.state));
            refresh_->show();
            return;
        case site::QrLoginState::Failed:
            ShowFailure(Q(result.message));
            return;
        case site::QrLoginState::Success:
            state_->setText(StateText(result.state));
            // The callback is optional. It runs before accept(), so the cookie has been delivered
            // by the time the dialog reports its result.
            if (loggedIn_) loggedIn_(result.cookie);
            accept();
            return;
    }
}

// Shared by a failed fetch, a code that cannot be drawn and a failed poll; each leaves the dialog
// open with a way to retry.
void QrLoginDialog::ShowFailure(const QString& message) {
    state_->setText(message);
    refresh_->show();
}

}  // namespace ferrodot
