#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ferrodot {

// Whether `font` has a glyph for every character of `sample`; fallback fonts count unless its
// style strategy is QFont::NoFontMerging.
bool FontHasGlyphs(const QFont& font, const QString& sample);

// The family to use instead of `font` so that Chinese renders: "" when `font` draws it already
// or no family among `families` (in order) does; otherwise the first Sans CJK SC family, else
// the first that draws the sample.
QString CjkFamilyFor(const QFont& font, const QStringList& families);

// Makes the application's font one that draws Chinese when the default one cannot.
void UseCjkCapableFont();

}  // namespace ferrodot
