#pragma once

#include <QImage>
#include <QWidget>

namespace ferrodot {

// Shows a QR code whole at any size: the picture, quiet zone included, is scaled to the space
// the widget has (square modules, no smoothing that would blur their edges) and centred. Its
// size hint is the picture's own size, so a window opens large enough to show it unscaled.
class QrCodeView final : public QWidget {
  public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void SetImage(QImage image);
    void Clear() { SetImage({}); }
    const QImage& image() const { return image_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
};

}  // namespace ferrodot
