/*
 * Builds the design's colours. hex splits a 0xRRGGBB integer into channels and applies an explicit
 * opacity, withOpacity scales an existing alpha, and palette lists 26 named colours in a single
 * table built on the first call.
 */
#include "ui/design/Orvy.h"

namespace Orvy {

QColor hex(quint32 rgb, qreal opacity)
{
    // Bits above the low 24 are ignored. Example: 0x112233 gives 17, 34 and 51.
    QColor color((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    color.setAlphaF(float(opacity));
    return color;
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies rather than replaces, so 0.5 applied to a colour already at 0.5 gives 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

const std::array<NamedColor, 26>& palette()
{
    // The array's size fixes the count at 26, so adding a colour means changing the size here and
    // in the return type.
    static const std::array<NamedColor, 26> all{{
        {"ink", ink},           {"amber", amber},         {"amberDark", amberDark},
        {"amberText", amberText}, {"mint", mint},         {"mintDark", mintDark},
        {"soft", soft},         {"line", line},           {"muted", muted},
        {"body", body},         {"cream", cream},         {"green", green},
        {"band", band},         {"cardText", cardText},   {"tile", tile},
        {"tileLabel", tileLabel}, {"barTrack", barTrack}, {"teal", teal},
        {"ctaAmber", ctaAmber}, {"ctaAmberText", ctaAmberText}, {"footGrey", footGrey},
        {"creamOnInk", creamOnInk}, {"dotGood", dotGood}, {"dotWarn", dotWarn},
        {"dotBad", dotBad},     {"red", red},
    }};
    return all;
}

} // namespace Orvy
