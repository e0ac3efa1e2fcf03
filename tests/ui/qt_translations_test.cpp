/*
 * Installs Qt's Chinese translations on the running application, checks the standard button labels
 * and removes the translator again, so that later tests are not affected.
 */
#include "ui/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(QtTranslationsTest, StandardButtonsReadChinese) {
    QTranslator* translator = InstallQtChineseTranslations(*qApp);
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is not installed";
    // Built after the install, so the buttons take their texts from the translator.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    const auto text = [&](QDialogButtonBox::StandardButton which) {
        // Drops the mnemonic marker, so a label 是(&Y) compares as 是(Y).
        return buttons.button(which)->text().remove(QLatin1Char('&')).toStdString();
    };
    EXPECT_EQ(text(QDialogButtonBox::Ok), "确定");
    EXPECT_EQ(text(QDialogButtonBox::Cancel), "取消");
    EXPECT_EQ(text(QDialogButtonBox::Yes), "是(Y)");
    EXPECT_EQ(text(QDialogButtonBox::No), "否(N)");
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
}  // namespace ferrodot
