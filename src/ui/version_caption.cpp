/*
 * Appends the version to texts the window already has, so a second call would add it twice.
 */
#include "ui/version_caption.h"

#include <QLabel>

#include "ui/main_window.h"

namespace ferrodot {

void ShowVersionInWindow(MainWindow& window, const std::string& versionText,
                         const std::string& osName) {
    // Version "1.2" on "Linux" adds " v1.2 Linux" here.
    window.setWindowTitle(window.windowTitle() + QStringLiteral(" v") +
                          QString::fromStdString(versionText + " " + osName));
    window.bottomLabel()->setText(window.bottomLabel()->text() + QStringLiteral(" Ver: ") +
                                  QString::fromStdString(versionText));
}

}  // namespace ferrodot
