#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QString>

class QPainter;

// One image of the status item, drawn on demand at any scale for the panel it sits in: the glyph takes the
// panel's text colour (like a template image, light on a dark panel, dark on a light one); a status dot
// keeps its own colour. On a panel whose colours are unknown (`panelText` none) the glyph is light with a
// dark rim, which stands out from a dark panel and from a light one alike.
struct MenuIconImage {
    std::optional<QColor> dot; // none: the idle glyph
    QString description;       // what the image says, for tool tips and screen readers

    // size() x scale pixels, device pixel ratio `scale`.
    QImage render(qreal scale, const std::optional<QColor>& panelText) const;
    // The image as an icon drawn afresh at whatever size it is asked for: an XEmbed tray paints it at its
    // icon size and scale, a StatusNotifierItem host is sent pixmapSizes.
    QIcon icon(const std::optional<QColor>& panelText) const;

    // The pixmaps a StatusNotifierItem host gets, in pixels: the usual panel icon sizes at 1x and 2x.
    static inline constexpr int pixmapSizes[] = { 16, 22, 24, 32, 44, 48, 64 };
};

// The speech-bubble glyph of the status item, with three text bars cut out of it.
namespace OrvyMenuIcon {

// Every image is this many points square.
inline constexpr qreal size = 18;

// The glyph in the image's coordinates (points, origin top left): the bubble with its square lower left
// corner as the tail, the bars as holes under the non-zero rule.
QPainterPath glyphPath();
void drawGlyph(QPainter& painter, const QColor& color);
// The glyph for a panel of unknown colours: filled with `fill`, edged all round (the bars included) by a
// rim of `rim` one point wide.
void drawRimmedGlyph(QPainter& painter, const QColor& fill, const QColor& rim);
inline const QColor unknownPanelFill { 0xf4, 0xf4, 0xf4 };
inline const QColor unknownPanelRim { 0x1c, 0x1c, 0x1c };

// The idle image, described as "Orvy Help".
MenuIconImage ready();
// The glyph with a status dot of `color` in its lower right corner, set off by a transparent ring.
MenuIconImage withDot(const QColor& color, const QString& description);

} // namespace OrvyMenuIcon
