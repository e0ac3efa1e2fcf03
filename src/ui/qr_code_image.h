#pragma once

#include <QImage>

#include <string>

namespace ferrodot {

// `text` as a QR code: black modules on white with the four-module quiet zone, each module
// `modulePixels` square. A null image when the text cannot be encoded.
QImage QrCodeImage(const std::string& text, int modulePixels = 6);

}  // namespace ferrodot
