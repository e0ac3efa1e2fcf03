#pragma once

#include "app/window_geometry.h"

class QWidget;

namespace ferrodot {

// Where a window is, as the settings keep it: its normal place also while it is maximised.
WindowGeometry CapturedGeometry(const QWidget& window);

// Puts a window that is not shown yet at `geometry`, at least its least size and no larger
// than its screen. A place whose title bar no screen shows any more (a screen was removed, the
// resolution went down) gives way to the centre of the primary screen. `maximized` makes the
// window open maximised, keeping `geometry` for when it is restored.
void RestoreGeometry(QWidget& window, const WindowGeometry& geometry, bool maximized);

// Gives a shown window `width` (at least its least width), no wider than its screen; a window
// that would now reach past the screen's right edge moves left.
void ResizeWithinScreen(QWidget& window, int width);

}  // namespace ferrodot
