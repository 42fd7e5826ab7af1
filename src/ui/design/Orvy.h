#pragma once

#include <QColor>
#include <QString>

#include <array>

// The design tokens every popover page, panel and window reads by name.
namespace Orvy {

inline const QColor ink{24, 33, 38};
inline const QColor amber{229, 154, 47};
inline const QColor amberDark{191, 125, 32};
inline const QColor amberText{91, 67, 16};
inline const QColor mint{99, 200, 192};
inline const QColor mintDark{46, 152, 149};
inline const QColor soft{243, 246, 247};
inline const QColor line{225, 231, 232};
inline const QColor muted{102, 114, 123};
inline const QColor body{74, 85, 96};
inline const QColor cream{255, 250, 242};
inline const QColor green{21, 128, 61};
inline const QColor band{27, 33, 39};
inline const QColor cardText{27, 31, 36};
inline const QColor tile{241, 244, 243};
inline const QColor tileLabel{104, 112, 122};
inline const QColor barTrack{221, 227, 225};
inline const QColor teal{63, 148, 136};
inline const QColor ctaAmber{227, 155, 54};
inline const QColor ctaAmberText{154, 90, 7};
inline const QColor footGrey{122, 129, 137};
inline const QColor creamOnInk{244, 242, 236};
inline const QColor dotGood{63, 181, 154};
inline const QColor dotWarn{227, 155, 54};
inline const QColor dotBad{212, 85, 63};
inline const QColor red{196, 65, 47};

// Content width of the popover, in points.
inline constexpr int width = 372;

// A colour from a 0xRRGGBB integer and an opacity.
QColor hex(quint32 rgb, qreal opacity = 1.0);

// `color` at the given opacity, for the many "x at 62 %" uses.
QColor withOpacity(QColor color, qreal opacity);

struct NamedColor {
    const char* name;
    const QColor& color;
};

// The palette in declaration order, for galleries and checks.
const std::array<NamedColor, 26>& palette();

// Fixed shades outside the palette that the backgrounds and controls use.
namespace shade {
inline const QColor mastheadTop{43, 50, 56};
inline const QColor mastheadBottom{52, 60, 67};
inline const QColor tileGlowBase{246, 245, 242};
inline const QColor sweepLight{91, 200, 184};
inline const QColor pillInkGood{207, 238, 230};
inline const QColor pillInkWarn{246, 220, 178};
inline const QColor pillInkBad{246, 205, 196};
// The desktop's "system red" of error lines; deliberately not `Orvy::red`.
inline const QColor errorRed{224, 49, 49};
// The desktop's system red and orange of the status item's dots.
inline const QColor systemRed = errorRed;
inline const QColor systemOrange{255, 149, 0};
// The ring round the control that has the keyboard focus.
inline const QColor focusRing{10, 110, 230};
} // namespace shade

} // namespace Orvy
