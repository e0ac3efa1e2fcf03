#pragma once

#include <QImage>

#include <cstddef>
#include <string>

namespace ferrodot {

// The most bytes one QR code holds at the error correction used here (version 40, level M).
inline constexpr std::size_t kMaxQrTextBytes = 2331;

// `text` as a QR code: black modules on white with the four-module quiet zone, each module
// `modulePixels` square. A null image when the text cannot be encoded; a text longer than any
// code holds is refused before the encoder sees it. Safe on any thread.
QImage QrCodeImage(const std::string& text, int modulePixels = 6);

}  // namespace ferrodot
