#pragma once

class QCoreApplication;
class QTranslator;

namespace ferrodot {

// Qt's own texts (the standard buttons 确定/取消/是/否, the folder dialog, the input box) in
// Chinese like the rest of the program, from Qt's translations (Debian: qt6-translations-l10n).
// The translator belongs to `application`; nullptr when the translations are not installed,
// and Qt's texts stay English.
QTranslator* InstallQtChineseTranslations(QCoreApplication& application);

}  // namespace ferrodot
