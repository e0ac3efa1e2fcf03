#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

class QWidget;

namespace ferrodot {

// Shows a notice some other way when the notification service cannot.
using NoticeFallback = std::function<void(const QString& title, const QString& body)>;

// A desktop notification while `window` is not the active window; nothing when it is in front,
// the user sees the list already. Goes to the session's notification service on `bus`; when
// there is no bus, or no such service answers, `fallback` shows it instead (later, from the event
// loop, when the service's answer is awaited). False when the window is in front.
bool NotifyUnlessActive(QWidget& window, const QString& title, const QString& body,
                        const QDBusConnection& bus = QDBusConnection::sessionBus(),
                        NoticeFallback fallback = {});

// The fallback used when none is given: a balloon from a tray icon beside `window`, when the
// desktop has a system tray; otherwise nothing.
NoticeFallback TrayNotice(QWidget& window);

}  // namespace ferrodot
