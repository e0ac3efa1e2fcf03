// The font choice against the real font database: the test machine has DejaVu Sans (no Chinese)
// and the Noto CJK families.
#include "ui/cjk_font.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

#include "ui/main_window.h"

namespace ferrodot {
namespace {

const QString kLatinOnly = QStringLiteral("DejaVu Sans");

// Restores the application's font after each case.
class CjkFontTest : public testing::Test {
  protected:
    ~CjkFontTest() override { QApplication::setFont(saved_); }
    // The copy is taken while the fixture is built, before a test body can change the font. The
    // application font is shared by the whole process, so one left behind would decide the outcome
    // of later tests.
    QFont saved_ = QApplication::font();
};

TEST_F(CjkFontTest, FamilyChoice) {
    struct Case {
        const char* name;
        QString font;
        QStringList families;
        QString expected;
    };
    const QString sc = QStringLiteral("Noto Sans CJK SC");
    const QString jp = QStringLiteral("Noto Sans CJK JP");
    const QString serifSc = QStringLiteral("Noto Serif CJK SC");
    // The order of the families is part of each case. In the second, sc stands last and still
    // wins; in the third, sc is absent and serifSc wins over jp because it comes first. An empty
    // expected name means that no other family is chosen.
    const std::vector<Case> cases = {
        {"the font draws Chinese itself", sc, {jp, serifSc}, ""},
        {"Sans CJK SC is preferred", kLatinOnly, {kLatinOnly, jp, serifSc, sc}, sc},
        {"else the first family that draws it", kLatinOnly, {kLatinOnly, serifSc, jp}, serifSc},
        {"no family draws it", kLatinOnly, {kLatinOnly, QStringLiteral("DejaVu Serif")}, ""},
        {"no families at all", kLatinOnly, {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CjkFamilyFor(QFont(c.font, 10), c.families), c.expected) << c.name;
    }
}

// Every character of the texts a window shows, with the font each widget draws it in.
std::vector<std::pair<QFont, QString>> ShownTexts(const QWidget& window) {
    // The title is put in by hand, because findChildren returns the descendants and not the window
    // itself.
    std::vector<std::pair<QFont, QString>> texts = {{window.font(), window.windowTitle()}};
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        QString text;
        // These classes are separate branches below QWidget, so at most one cast succeeds for a
        // widget and no assignment overwrites another.
        if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(w)) text = group->title();
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->placeholderText();
        if (const auto* box = qobject_cast<const QComboBox*>(w)) {
            // The entries are joined without separators, which is enough because the caller looks
            // at single characters.
            for (int i = 0; i < box->count(); ++i) text += box->itemText(i);
        }
        if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            for (int i = 0; i < tree->columnCount(); ++i) text += tree->headerItem()->text(i);
        }
        if (!text.isEmpty()) texts.emplace_back(w->font(), text);
    }
    return texts;
}

TEST_F(CjkFontTest, EveryTextOfTheMainWindowHasItsGlyphsWhenTheDefaultFontHasNone) {
    QApplication::setFont(QFont(kLatinOnly, 10));
    QFont exact = QApplication::font();
    // With merging on, Qt may take a missing glyph from another family, which would hide that this
    // font has none.
    exact.setStyleStrategy(QFont::NoFontMerging);
    ASSERT_FALSE(FontHasGlyphs(exact, QStringLiteral("下载")));

    UseCjkCapableFont();
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(QApplication::font().pointSize(), 10);

    // The window is built after the font change, so that its widgets start out with the new
    // application font.
    MainWindow window;
    const auto texts = ShownTexts(window);
    int chinese = 0;
    for (auto [font, text] : texts) {
        font.setStyleStrategy(QFont::NoFontMerging);  // no fallback: the font itself draws it
        // UCS-4 gives one value per character, also for those that UTF-16 stores as a surrogate
        // pair.
        for (const char32_t c : text.toUcs4()) {
            if (QChar::isSpace(c)) continue;
            if (QChar::script(c) == QChar::Script_Han) ++chinese;
            EXPECT_TRUE(FontHasGlyphs(font, QString::fromUcs4(&c, 1)))
                << "no glyph for U+" << std::hex << static_cast<unsigned>(c) << " in \""
                << text.toStdString() << "\"";
        }
    }
    // Without a lower bound the loop would also pass on an empty list of texts.
    EXPECT_GT(chinese, 100);  // the sample is the window's real captions
}

TEST_F(CjkFontTest, AFontThatDrawsChineseIsKept) {
    // A serif family is used because it differs from the preferred Sans CJK SC, so a needless
    // replacement would show in the name.
    const QFont serif(QStringLiteral("Noto Serif CJK SC"), 11);
    QApplication::setFont(serif);
    UseCjkCapableFont();
    EXPECT_EQ(QApplication::font().family(), serif.family());
}

}  // namespace
}  // namespace ferrodot
