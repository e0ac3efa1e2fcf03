/*
 * Reads and writes one number, with a fresh QSettings object for each call.
 */
#include "ui/qt_user_value_store.h"

#include <QSettings>

namespace ferrodot {

namespace {

QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvanta"),
                     QStringLiteral("Ferrodot"));
}

const QString kAutoTaskKey = QStringLiteral("autoTask");

}  // namespace

std::uint32_t QtUserValueStore::ReadAutoTask() const {
    bool ok = false;
    const std::uint32_t value = UserSettings().value(kAutoTaskKey).toUInt(&ok);
    // A missing value, or text that is no unsigned number, fails the conversion and reads as 0.
    return ok ? value : 0;
}

void QtUserValueStore::WriteAutoTask(std::uint32_t value) {
    QSettings settings = UserSettings();
    settings.setValue(kAutoTaskKey, value);
    settings.sync();
}

}  // namespace ferrodot
