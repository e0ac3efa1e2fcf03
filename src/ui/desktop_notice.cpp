/*
 * Sends a desktop notification over D-Bus unless the window is active, and turns to a fallback
 * when the bus is not connected or the call fails. The call is asynchronous, so a true result
 * means only that a notice was attempted.
 */
#include "ui/desktop_notice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

namespace ferrodot {

namespace {

constexpr int kShowMs = 8000;

}  // namespace

bool NotifyUnlessActive(QWidget& window, const QString& title, const QString& body,
                        const QDBusConnection& bus, NoticeFallback fallback) {
    if (window.isActiveWindow()) return false;
    // Chosen before the bus is tested, because both the direct path and the error path need it.
    if (!fallback) fallback = TrayNotice(window);
    if (!bus.isConnected()) {
        fallback(title, body);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The 0U has to stay unsigned, as D-Bus checks argument types; as the id to replace it asks
    // for a new notice.
    call.setArguments({QStringLiteral("Ferrodot SE"), 0U, QStringLiteral("org.ferrodot.Ferrodot"),
                       title, body, QStringList(), QVariantMap(), kShowMs});
    // The answer arrives through the event loop: the UI thread never waits on another process.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &window);
    // With the window as context, the answer is ignored once the window is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &window,
                     [watcher, fallback, title, body] {
                         watcher->deleteLater();
                         if (watcher->isError()) fallback(title, body);
                     });
    return true;
}

NoticeFallback TrayNotice(QWidget& window) {
    QPointer<QWidget> owner(&window);
    return [owner](const QString& title, const QString& body) {
        // The returned function may be called after the window was destroyed; the QPointer is then
        // null.
        if (!owner || !QSystemTrayIcon::isSystemTrayAvailable()) return;
        // The icon is there only while the balloon is.
        auto* tray = new QSystemTrayIcon(owner->windowIcon(), owner);
        tray->show();
        tray->showMessage(title, body, QSystemTrayIcon::Information, kShowMs);
        // The tray icon is both child of the window and context of the timer, so if the window
        // goes first the icon goes with it and the timer does nothing.
        QTimer::singleShot(kShowMs, tray, &QObject::deleteLater);
    };
}

}  // namespace ferrodot
