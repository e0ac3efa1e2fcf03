#pragma once

#include <QString>

class QWidget;

namespace ferrodot {

// A desktop notification (the session's notification service) while `window` is not the active
// window; nothing when it is in front, the user sees the list already. False when none was shown.
bool NotifyUnlessActive(const QWidget& window, const QString& title, const QString& body);

}  // namespace ferrodot
