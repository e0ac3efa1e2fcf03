/*
 * Checks whether the application's font draws a Chinese sample and, if it does not, switches to an
 * installed family that does. The candidates come from the font database, CjkFamilyFor chooses
 * among them, and an empty answer leaves the font alone.
 */
#include "ui/cjk_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

namespace ferrodot {

namespace {

// Two common characters of the captions ("下载").
const QString kSample = QStringLiteral("下载");

}  // namespace

bool FontHasGlyphs(const QFont& font, const QString& sample) {
    const QFontMetrics metrics(font);
    // Works on whole code points, so a character stored as a surrogate pair is looked up once. An
    // empty sample gives true.
    for (const char32_t c : sample.toUcs4()) {
        if (!metrics.inFontUcs4(c)) return false;
    }
    return true;
}

QString CjkFamilyFor(const QFont& font, const QStringList& families) {
    QFont exact = font;
    // Without this, glyphs borrowed from other fonts would count and an unsuitable font could
    // pass.
    exact.setStyleStrategy(QFont::NoFontMerging);
    if (FontHasGlyphs(exact, kSample)) return {};
    QString firstCapable;
    for (const QString& family : families) {
        QFont candidate(family, font.pointSize());
        candidate.setStyleStrategy(QFont::NoFontMerging);
        if (!FontHasGlyphs(candidate, kSample)) continue;
        if (family.contains(QLatin1String("Sans CJK SC"))) return family;
        if (firstCapable.isEmpty()) firstCapable = family;
    }
    return firstCapable;
}

void UseCjkCapableFont() {
    QFont font = QApplication::font();
    const QString family =
        CjkFamilyFor(font, QFontDatabase::families(QFontDatabase::SimplifiedChinese));
    if (family.isEmpty()) return;
    font.setFamilies({family});
    QApplication::setFont(font);
}

}  // namespace ferrodot
