/*
 * Round-trips the auto task value through QtUserValueStore, with the settings redirected into a
 * temporary home.
 */
#include "ui/qt_user_value_store.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

TEST(QtUserValueStoreTest, AutoTaskIsKeptPerUserUnderTheMakersName) {
    test::TempDir home;
    // Has to come before the first store, or the test would use the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(home.path()));
    QtUserValueStore store;
    EXPECT_EQ(store.ReadAutoTask(), 0u);  // missing reads as 0

    store.WriteAutoTask(1);
    // A second store object shows that the value was persisted.
    EXPECT_EQ(QtUserValueStore().ReadAutoTask(), 1u);
    EXPECT_TRUE(std::filesystem::exists(home / "Morvanta/Ferrodot.conf"));
    store.WriteAutoTask(0);
    EXPECT_EQ(QtUserValueStore().ReadAutoTask(), 0u);
}

}  // namespace
}  // namespace ferrodot
