#include "ui/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <QWidget>

namespace ferrodot {

namespace {

constexpr int kShowMs = 8000;

}  // namespace

bool NotifyUnlessActive(const QWidget& window, const QString& title, const QString& body) {
    if (window.isActiveWindow()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Sent without waiting for an answer (nor asking what the service offers): the UI thread
    // never waits on another process.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call.setArguments({QStringLiteral("Ferrodot SE"), 0U, QStringLiteral("org.ferrodot.Ferrodot"),
                       title, body, QStringList(), QVariantMap(), kShowMs});
    return bus.send(call);
}

}  // namespace ferrodot
