#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ferrodot {

namespace {

// How much of the top edge must lie on a screen for the window to be grabbed and moved.
constexpr int kGrabWidth = 100;
constexpr int kGrabHeight = 30;

const QScreen* ScreenShowingTopOf(const QRect& place) {
    const QRect top(place.left(), place.top(), place.width(), kGrabHeight);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = top & screen->availableGeometry();
        if (seen.width() >= std::min(kGrabWidth, place.width()) && seen.height() >= kGrabHeight)
            return screen;
    }
    return nullptr;
}

}  // namespace

WindowGeometry CapturedGeometry(const QWidget& window) {
    if (window.isMaximized() || window.isFullScreen()) {
        // The place it returns to. Qt keeps it as the inside's rectangle, and RestoreGeometry
        // before a maximised show hands it back the same way, so it never drifts.
        const QRect normal = window.normalGeometry();
        return {normal.x(), normal.y(), normal.width(), normal.height()};
    }
    return {window.x(), window.y(), window.width(), window.height()};
}

void RestoreGeometry(QWidget& window, const WindowGeometry& geometry, bool maximized) {
    QRect place(geometry.left, geometry.top, std::max(geometry.width, window.minimumWidth()),
                std::max(geometry.height, window.minimumHeight()));
    const QScreen* showing = ScreenShowingTopOf(place);
    const QScreen* screen = showing != nullptr ? showing : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        place.setWidth(std::max(std::min(place.width(), area.width()), window.minimumWidth()));
        place.setHeight(std::max(std::min(place.height(), area.height()), window.minimumHeight()));
        if (showing == nullptr) place.moveCenter(area.center());
        place.moveTop(std::max(place.top(), area.top()));
    }
    window.resize(place.size());
    window.move(place.topLeft());
    if (maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void ResizeWithinScreen(QWidget& window, int width) {
    int left = window.x();
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        const int frame = window.frameGeometry().width() - window.width();
        width = std::min(width, area.width() - frame);
        left = std::max(area.left(), std::min(left, area.x() + area.width() - width - frame));
    }
    window.resize(std::max(width, window.minimumWidth()), window.height());
    if (left != window.x()) window.move(left, window.y());
}

}  // namespace ferrodot
