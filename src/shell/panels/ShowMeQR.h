#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The show-me card's QR code (ISO/IEC 18004, error correction M) of a text's UTF-8 bytes.
namespace ShowMeQR {

// The standard quiet zone around the code, in modules: the card's rounded corners cut only into it.
inline constexpr int quietZone = 4;

// Black modules on white, `scale` pixels per module, the quiet zone included; none when the text
// cannot be encoded.
std::optional<QImage> image(const QString& text, double scale = 8);

} // namespace ShowMeQR
