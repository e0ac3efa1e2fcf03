// The notice at the end of the queue, against a private message bus (dbus-daemon) with and
// without a notification service on it.
#include "ui/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "support/temp_dir.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

using test::TempDir;
using test::WaitUntil;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A bus of its own, without the session's activatable services.
class PrivateBus {
  public:
    // The configuration must be on disk before the daemon starts. It lets the daemon listen on a
    // socket inside the temporary folder, so the address is known only once the daemon prints it.
    PrivateBus() {
        test::WriteFile(dir_ / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + dir_.path() + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
)");
        // Without a fork the daemon stays the direct child of this QProcess, so the destructor's
        // kill reaches it.
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
             QStringLiteral("--config-file=") + QString::fromStdString(dir_ / "bus.conf")});
        // After ten seconds without output the address stays empty, which SetUp takes as the sign
        // to skip the test.
        if (daemon_.waitForReadyRead(10000)) address_ = daemon_.readLine().trimmed();
    }
    ~PrivateBus() {
        // Waiting after the kill ensures that the process has ended before its QProcess and then
        // the folder with its socket are destroyed.
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

    // A connection of its own name, closed again at the end of the test.
    QDBusConnection Connect(const QString& name) {
        // Qt keeps connections in a process-wide table by name, so each name is noted here for
        // Disconnect to remove.
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    // Once the names are removed, the next test can use "client" again and get a connection to its
    // own bus instead of the old one.
    void Disconnect() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    }

  private:
    TempDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// The notification service: records the summary and body of each notice.
class FakeNotifications : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList args = message.arguments();
        // Notify takes eight arguments in the desktop notification standard; the summary is at
        // index 3 and the body at index 4. Other calls are reported as not handled.
        if (message.member() != QStringLiteral("Notify") || args.size() != 8) return false;
        notices.push_back(args[3].toString() + QLatin1Char('|') + args[4].toString());
        // The standard's reply is an unsigned 32-bit notice id, hence 1U. Without a reply the
        // sender would be left waiting for its timeout.
        connection.send(message.createReply(QVariant::fromValue(1U)));
        return true;
    }
    QStringList notices;
};

class DesktopNoticeTest : public testing::Test {
  protected:
    void SetUp() override {
        if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon did not start";
    }
    // This runs before the members are destroyed, so the connections close while the daemon is
    // still alive.
    void TearDown() override { bus_.Disconnect(); }

    // The callback keeps a pointer to the fixture and must not be called after the test has ended.
    // Title and body are joined with a bar, so one string comparison checks both.
    NoticeFallback Recording() {
        return [this](const QString& title, const QString& body) {
            fallbacks_.push_back(title + QLatin1Char('|') + body);
        };
    }

    PrivateBus bus_;
    QWidget window_;  // never shown, so not the active window
    QStringList fallbacks_;
};

TEST_F(DesktopNoticeTest, GoesToTheNotificationServiceWhenThereIsOne) {
    FakeNotifications service;
    QDBusConnection serviceSide = bus_.Connect(QStringLiteral("service"));
    // The object is registered before the service name, so whoever finds the name also finds
    // something that answers at the path.
    ASSERT_TRUE(serviceSide.registerVirtualObject(kPath, &service));
    ASSERT_TRUE(serviceSide.registerService(kService));

    EXPECT_TRUE(NotifyUnlessActive(window_, QStringLiteral("下载队列已完成"),
                                   QStringLiteral("正文"), bus_.Connect(QStringLiteral("client")),
                                   Recording()));
    ASSERT_TRUE(WaitUntil([&] { return !service.notices.isEmpty(); }));
    EXPECT_EQ(service.notices, QStringList{QStringLiteral("下载队列已完成|正文")});
    // The answer has come back by now; a success calls no fallback.
    for (int i = 0; i < 20; ++i) test::ProcessEvents();
    // An empty list means something only after the event rounds above, which give a mistaken
    // fallback the time to run.
    EXPECT_TRUE(fallbacks_.isEmpty());
}

TEST_F(DesktopNoticeTest, FallsBackWhenNoServiceAnswers) {
    EXPECT_TRUE(NotifyUnlessActive(window_, QStringLiteral("标题"), QStringLiteral("正文"),
                                   bus_.Connect(QStringLiteral("client")), Recording()));
    // The bus itself works here, but nobody owns the service name. That is learned only from the
    // bus's answer, so the fallback is waited for.
    ASSERT_TRUE(WaitUntil([&] { return !fallbacks_.isEmpty(); }));
    EXPECT_EQ(fallbacks_, QStringList{QStringLiteral("标题|正文")});
}

TEST_F(DesktopNoticeTest, FallsBackAtOnceWithoutABus) {
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
    EXPECT_TRUE(NotifyUnlessActive(window_, QStringLiteral("标题"), QStringLiteral("正文"), none,
                                   Recording()));
    // There is no wait before this check: with a connection that never opened, the fallback must
    // have run before the call returned.
    EXPECT_EQ(fallbacks_, QStringList{QStringLiteral("标题|正文")});
    // This connection was not made through the fixture's bus, so TearDown does not know its name.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST_F(DesktopNoticeTest, TheTrayFallbackDoesNothingWithoutATray) {
    // The offscreen platform has no system tray.
    TrayNotice(window_)(QStringLiteral("标题"), QStringLiteral("正文"));
    // The search covers every QObject below the window, so an icon or timer parented to it would
    // be found as well.
    EXPECT_TRUE(window_.findChildren<QObject*>().isEmpty());
}

}  // namespace
}  // namespace ferrodot
