#pragma once

#include <string>

namespace ferrodot {

class MainWindow;

// The window's caption and bottom label with this build's version, the caption also with the
// system's name.
void ShowVersionInWindow(MainWindow& window, const std::string& versionText,
                         const std::string& osName);

}  // namespace ferrodot
