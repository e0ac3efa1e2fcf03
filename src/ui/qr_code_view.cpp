#include "ui/qr_code_view.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace ferrodot {

namespace {

// Room for the code before it arrives, and the least it is scaled down to.
constexpr int kEmptySide = 240;
constexpr int kLeastSide = 120;

}  // namespace

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QrCodeView::SetImage(QImage image) {
    image_ = std::move(image);
    updateGeometry();
    update();
}

QSize QrCodeView::sizeHint() const {
    return image_.isNull() ? QSize(kEmptySide, kEmptySide) : image_.size();
}

QSize QrCodeView::minimumSizeHint() const {
    return {kLeastSide, kLeastSide};
}

void QrCodeView::paintEvent(QPaintEvent* /*event*/) {
    if (image_.isNull()) return;
    QPainter painter(this);
    const int side = std::min(width(), height());
    const QSize size = image_.size().scaled(side, side, Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Whole pixels per module where there is room; nearest-neighbour where there is not.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image_);
}

}  // namespace ferrodot
