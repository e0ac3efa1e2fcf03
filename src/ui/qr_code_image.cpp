/*
 * Encodes text with libqrencode and paints the resulting grid of modules into an image.
 */
#include "ui/qr_code_image.h"

#include <qrencode.h>

#include <QPainter>

#include <memory>

namespace ferrodot {

namespace {

constexpr int kQuietZone = 4;

}  // namespace

QImage QrCodeImage(const std::string& text, int modulePixels) {
    if (text.empty() || text.size() > kMaxQrTextBytes || modulePixels < 1) return {};
    // Version 0 lets the library choose the smallest version that fits. The deleter releases the
    // code on every return path.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    const int width = code->width;
    // The quiet zone counts on both sides: 25 modules at 6 pixels give (25 + 8) * 6 = 198 pixels.
    const int side = (width + 2 * kQuietZone) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each byte: the module is dark.
            if ((code->data[y * width + x] & 1) == 0) continue;
            painter.fillRect((x + kQuietZone) * modulePixels, (y + kQuietZone) * modulePixels,
                             modulePixels, modulePixels, Qt::black);
        }
    }
    return image;
}

}  // namespace ferrodot
