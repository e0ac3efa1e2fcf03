/*
 * Tests the QR code log-in against a fake passport site, from the dialog's polling to the stored
 * cookie, and the label that shows who is logged in. The site is told in advance which states its
 * polls return, and the dialog polls every few milliseconds so that a whole log-in takes little
 * time. The dialog is used both through the settings window, where it blocks the click that opened
 * it, and on its own, where the test waits for its state line, its address or the site's poll
 * count. The label's test uses a plain HTTP server and no dialog.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "service_client/api_settings_editor.h"
#include "service_client/cookie_setting.h"
#include "site/qr_login.h"
#include "support/fake_http_server.h"
#include "support/fake_passport.h"
#include "support/generated_media.h"
#include "support/log_lines.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/account_status.h"
#include "ui/api_settings_window.h"
#include "ui/qr_code_view.h"
#include "ui/qr_login_dialog.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;
using test::FakePassport;

// The pause between two polls. Tests that check for silence sleep for several of these, long
// enough for a further poll to show.
constexpr auto kFastPolls = 10ms;

class QrLoginUiTest : public ::testing::Test {
  protected:
    // Sends log-in and account requests to the same fake site. It runs while `client` is being
    // initialized, so it may use only members declared before that one.
    site::SiteEndpoints Endpoints() const {
        site::SiteEndpoints endpoints;
        endpoints.passport = passport.BaseUrl();
        endpoints.api = passport.BaseUrl();
        return endpoints;
    }
    static QString StateLine(const QrLoginDialog& dialog) {
        return dialog.findChild<QLabel*>(QString::fromUtf8("扫码状态标签"))->text();
    }
    static QPushButton* Button(const QWidget& parent, const char* name) {
        return parent.findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // The order matters: `client` takes its addresses from `passport` and keeps working through
    // `http`, so both come first and are destroyed after it.
    FakePassport passport;
    DefaultHttpClient http;
    site::QrLoginClient client{http, Endpoints(), 10};
};

// Runs a complete log-in and log-out through the settings window and checks the preferences, the
// ini, its file mode and the account callback after each.
TEST_F(QrLoginUiTest, ALogInInTheSettingsWindowStoresExactlyTheCookieHeaderForItsOwnerOnly) {
    test::TempDir folder;
    SettingsStore settings{folder / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    test::RecordingDialogs dialogs;
    SystemClock clock;
    Logger logger{clock};
    BackgroundThreads threads;
    ApiSettingsEditor editor{
        ApiSettingsParts{Services{logger, dialogs, preferences, threads, clock},
                         folder / "apiList.txt", "http://b.test/"}};
    int accountChanges = 0;
    ApiSettingsWindow window(editor,
                             ApiSettingsLogin{&client, [&] { ++accountChanges; }, kFastPolls});
    // One state per poll: not scanned yet, scanned but not confirmed, logged in. The dialog ends
    // at 0, so exactly three polls with the same key are expected.
    passport.QueueStates({86101, 86090, 0});
    // A dialog that never ends would hang the test: it is closed after a while.
    QTimer safety;
    safety.setSingleShot(true);
    // Closes whatever modal window is open at that moment. The checks below then fail, which is
    // better than a run that does not end.
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    safety.start(20s);

    Button(window, "扫码登录按钮")->click();  // returns once the dialog closed

    EXPECT_EQ(passport.PolledKeys(), std::vector<std::string>(3, "key1"));
    // The setting has a stored form of its own, so it is turned back into a header before the
    // comparison.
    EXPECT_EQ(CookieHeaderFromSetting(preferences.CookieSetting()), FakePassport::kCookieHeader);
    EXPECT_EQ(settings.ReadIni("解析", "Cookie", ""), preferences.CookieSetting());
    struct stat st {};
    ASSERT_EQ(::stat((folder / "ferrodot.ini").c_str(), &st), 0);
    // The mask keeps the permission bits and the special bits above them. 0600 lets the owner read
    // and write and gives group and others nothing, since the file now holds a log-in cookie.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(accountChanges, 1);

    Button(window, "退出登录按钮")->click();
    EXPECT_EQ(preferences.CookieSetting(), "");
    // The fallback "unset" tells an entry stored as empty from one that is missing; log-out has to
    // leave the empty entry.
    EXPECT_EQ(settings.ReadIni("解析", "Cookie", "unset"), "");
    EXPECT_EQ(accountChanges, 2);
}

TEST_F(QrLoginUiTest, EachStateShowsItsLineAndAnExpiredCodeIsRefreshedWithANewOne) {
    const struct {
        int code;
        const char* line;
        bool refresh;
    } cases[] = {{86101, "请使用手机客户端扫描二维码", false},
                 {86090, "已扫描，请在手机上确认", false},
                 {86038, "二维码已过期", true}};
    for (const auto& c : cases) {
        // Each case has its own site, so poll counts and keys start again and the first code is
        // always key1.
        FakePassport site;
        site.QueueStates({c.code});
        site::SiteEndpoints endpoints;
        endpoints.passport = site.BaseUrl();
        site::QrLoginClient siteClient{http, endpoints, 10};
        QrLoginDialog dialog(siteClient, nullptr, kFastPolls);
        dialog.show();
        // The line for 86101 is already there before any answer, so the text alone would prove
        // nothing. At least one poll must have arrived as well.
        ASSERT_TRUE(test::WaitUntil([&] {
            return site.Polls() >= 1 && StateLine(dialog) == QString::fromUtf8(c.line);
        })) << c.code;
        EXPECT_EQ(Button(dialog, "刷新按钮")->isVisible(), c.refresh) << c.code;
        // Only the expired code goes on to the refresh steps.
        if (!c.refresh) continue;
        std::this_thread::sleep_for(5 * kFastPolls);
        EXPECT_EQ(site.Polls(), 1u) << "an expired code is not polled again";
        // Queued before the click, so that the new code's first poll finds it unscanned and not
        // expired.
        site.QueueStates({86101});
        Button(dialog, "刷新按钮")->click();
        // back() needs at least one recorded poll, which the wait above has ensured. key2 shows
        // that a new code was requested and the old one was not polled again.
        ASSERT_TRUE(test::WaitUntil([&] { return site.PolledKeys().back() == "key2"; }));
        ASSERT_TRUE(test::WaitUntil([&] { return !dialog.shownAddress().isEmpty(); }));
        EXPECT_EQ(dialog.shownAddress(), QStringLiteral("https://login.test/qr?k=key2"));
        EXPECT_FALSE(Button(dialog, "刷新按钮")->isVisible());
    }
}

// The site keeps answering "not scanned" and does not report 86038, so the expiry has to come from
// the dialog's own limit of 300 ms.
TEST_F(QrLoginUiTest, ACodeLeftUnscannedExpiresAndCanBeRefreshed) {
    passport.QueueStates({86101});  // never scanned
    QrLoginDialog dialog(client, nullptr, kFastPolls, 300ms);
    dialog.show();
    ASSERT_TRUE(
        test::WaitUntil([&] { return StateLine(dialog) == QString::fromUtf8("二维码已过期"); }));
    EXPECT_TRUE(Button(dialog, "刷新按钮")->isVisible());
    const std::size_t polls = passport.Polls();
    std::this_thread::sleep_for(10 * kFastPolls);
    EXPECT_EQ(passport.Polls(), polls) << "an expired code is not polled again";
}

TEST_F(QrLoginUiTest, ClosingTheDialogMidPollStopsWithinThatPoll) {
    // Set before the dialog opens, so that its very first poll is the one left hanging.
    passport.HoldPolls();
    QrLoginDialog dialog(client, nullptr, kFastPolls);
    dialog.show();
    ASSERT_TRUE(passport.WaitForHeldPoll());
    // Returns while the site still holds its answer: the request was cancelled.
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    // Still zero, so reject() did not return because an answer had arrived.
    EXPECT_EQ(passport.HeldAnswered(), 0);
    // Gives a late answer or a further poll the chance to appear: the site is released, ten poll
    // intervals pass and the waiting events are handled. The count and the state line must stay as
    // they were.
    passport.ReleasePolls();
    std::this_thread::sleep_for(10 * kFastPolls);
    test::ProcessEvents();
    EXPECT_EQ(passport.Polls(), 1u);
    EXPECT_EQ(StateLine(dialog), QString::fromUtf8("请使用手机客户端扫描二维码"));
}

// What a QR reader makes of a picture, "" when it finds no code.
std::string Decoded(const QPixmap& picture) {
    test::TempDir folder;
    const std::string png = folder / "code.png";
    if (!picture.save(QString::fromStdString(png), "PNG")) return {};
    // With --raw the tool prints the content alone, without the code type in front, and -q drops
    // its summary.
    std::string decoded = test::RunAndCapture({"zbarimg", "--nodbus", "--raw", "-q", png});
    // The tool ends its output with a line break, which is not part of the code and would spoil an
    // exact comparison.
    while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r'))
        decoded.pop_back();
    return decoded;
}

TEST_F(QrLoginUiTest, TheCodeOnScreenDecodesBackToTheLogInAddressAtAnySize) {
    QrLoginDialog dialog(client, nullptr, kFastPolls);
    dialog.show();
    ASSERT_TRUE(test::WaitUntil([&] { return !dialog.shownAddress().isEmpty(); }));
    test::ProcessEvents();
    const auto* view = dialog.findChild<QrCodeView*>(QString::fromUtf8("二维码图片"));
    ASSERT_NE(view, nullptr);
    // The whole window as it opens, then made smaller than the code by hand.
    EXPECT_GE(view->width(), view->image().width());
    EXPECT_GE(view->height(), view->image().height());
    EXPECT_EQ(Decoded(dialog.grab()), "https://login.test/qr?k=key1");
    // Shrinks the window until the view is smaller than the code's image. The size check after it
    // makes sure of that, so the second decoding really tests a scaled-down code.
    dialog.resize(dialog.minimumSizeHint());
    test::ProcessEvents();
    EXPECT_LT(view->width(), view->image().width());
    EXPECT_EQ(Decoded(dialog.grab()), "https://login.test/qr?k=key1");
    EXPECT_EQ(dialog.shownAddress().toStdString(), "https://login.test/qr?k=key1");
}

// Refreshes one label three times: with a member, with an ordinary account and with a server
// error. The error shows as not logged in and leaves a single warning.
TEST(AccountStatusTest, TheLabelSaysWhoIsLoggedInAndAFailureOnlyLogsAWarning) {
    const struct {
        test::FakeResponse nav;
        const char* label;
    } cases[] = {
        {{200, R"({"code":0,"data":{"isLogin":true,"uname":"小明","vipStatus":1}})"},
         "已登录：小明（大会员）"},
        {{200, R"({"code":0,"data":{"isLogin":true,"uname":"小红","vipStatus":0}})"},
         "已登录：小红"},
        {{503, "busy"}, "未登录"},
    };
    test::FakeHttpServer server;
    site::SiteEndpoints endpoints;
    endpoints.api = server.BaseUrl();
    DefaultHttpClient http;
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences preferences{store, userValues};
    // Gives the requests a cookie to carry. Its value contains "secret", a word the last check
    // looks for in the warning.
    preferences.SetCookieSetting(CookieSettingFromHeader("SESSDATA=secret%2C1"));
    test::FixedClock clock{2026, 1, 1, 0, 0, 0};
    Logger logger{clock};
    test::LogLines lines;
    logger.SetSink(&lines);
    QLabel label;
    BackgroundThreads threads;
    test::RecordingDialogs dialogs;
    AccountStatus status(label, http, endpoints,
                         Services{logger, dialogs, preferences, threads, clock});
    for (const auto& c : cases) {
        // A marker that no answer produces. Once it is gone, the refresh has finished, even if the
        // new text should equal that of an earlier case.
        label.setText(QStringLiteral("?"));
        server.On("GET", "/x/web-interface/nav", c.nav);
        status.Refresh();
        ASSERT_TRUE(test::WaitUntil([&] { return label.text() != QStringLiteral("?"); }));
        EXPECT_EQ(label.text(), QString::fromUtf8(c.label));
    }
    // Three refreshes and one message: the two successful ones log nothing, and the 503 logs the
    // warning.
    ASSERT_EQ(lines.Messages().size(), 1u);
    EXPECT_TRUE(lines.Messages()[0].starts_with("WARN] 读取登录信息失败"));
    for (const test::RecordedRequest& request : server.Requests())
        EXPECT_FALSE(request.Header("Cookie").empty());
    EXPECT_EQ(lines.Messages()[0].find("secret"), std::string::npos);
}

}  // namespace
}  // namespace ferrodot
