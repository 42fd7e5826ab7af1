#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <optional>

class QPainter;

// How the glyph is painted on the panel it sits in: filled, and edged all round by a rim where the panel's
// shade is not known.
struct GlyphLook {
    GlyphLook(QColor fill, std::optional<QColor> rim = std::nullopt)
        : fill(fill)
        , rim(rim)
    {
    }

    // On a panel the agent sees, the panel's text colour alone (like a template image, light on a dark panel,
    // dark on a light one). Where that colour is unknown, or the panel is unseen (a StatusNotifierItem host
    // draws the pixmaps on a panel of its own, which need not be the one whose text colour the XEmbed tray
    // states), the glyph is rimmed in the opposite shade of its fill, so that one of the two stands out from
    // a dark panel and from a light one alike; the fill is the stated text colour if any, else light.
    static GlyphLook forPanel(const std::optional<QColor>& panelText, bool panelUnseen);

    QColor fill;
    std::optional<QColor> rim;
};

// One image of the status item, drawn on demand at any scale for the panel it sits in; a status dot keeps
// its own colour whatever the glyph's look.
struct MenuIconImage {
    std::optional<QColor> dot; // none: the idle glyph
    QString description;       // what the image says, for tool tips and screen readers

    // size() x scale pixels, device pixel ratio `scale`.
    QImage render(qreal scale, const GlyphLook& look) const;
    // The image as an icon drawn afresh at whatever size it is asked for: an XEmbed tray paints it at its
    // icon size and scale, a StatusNotifierItem host is sent pixmapSizes.
    QIcon icon(const GlyphLook& look) const;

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
// The glyph filled with `fill`, edged all round (the bars included) by a rim of `rim` one point wide.
void drawRimmedGlyph(QPainter& painter, const QColor& fill, const QColor& rim);
// The light and the dark shade of a rimmed glyph.
inline const QColor unknownPanelFill { 0xf4, 0xf4, 0xf4 };
inline const QColor unknownPanelRim { 0x1c, 0x1c, 0x1c };

// The idle image, described as "Orvy Help".
MenuIconImage ready();
// The glyph with a status dot of `color` in its lower right corner, set off by a transparent ring.
MenuIconImage withDot(const QColor& color, const QString& description);

} // namespace OrvyMenuIcon
