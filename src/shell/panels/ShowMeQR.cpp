/*
 * Encodes a text as a QR code with libqrencode and draws each module as a square of pixels in an
 * 8-bit grayscale image, with the quiet zone as a white border.
 */
#include "shell/panels/ShowMeQR.h"

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace ShowMeQR {

std::optional<QImage> image(const QString& text, double scale)
{
    const QByteArray bytes = text.toUtf8();
    // The negated comparison also rejects a NaN scale.
    if (bytes.isEmpty() || !(scale >= 1))
        return std::nullopt;
    // The owning pointer frees the encoded symbol on every return path; version 0 lets the library
    // choose the smallest version that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    // Example: a 21-module code becomes 29 modules with the border, which at scale 8 is 232
    // pixels.
    const int modules = code->width + 2 * quietZone;
    const int pixels = int(std::lround(modules * scale));
    QImage picture(pixels, pixels, QImage::Format_Grayscale8);
    if (picture.isNull())
        return std::nullopt;
    for (int y = 0; y < pixels; ++y) {
        uchar* line = picture.scanLine(y);
        // Each pixel maps back to a module by truncating; rows and columns in the border come out
        // negative or past the width and stay white.
        const int row = int(y / scale) - quietZone;
        for (int x = 0; x < pixels; ++x) {
            const int column = int(x / scale) - quietZone;
            const bool inside = row >= 0 && row < code->width && column >= 0 && column < code->width;
            // The lowest bit of each module's byte says whether it is dark.
            const bool dark = inside && (code->data[row * code->width + column] & 1);
            line[x] = dark ? 0 : 255;
        }
    }
    return picture;
}

} // namespace ShowMeQR
