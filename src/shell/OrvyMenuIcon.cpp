/*
 * Draws the status item's speech-bubble glyph with QPainter and wraps it in a QIcon that renders
 * afresh at each size it is asked for. glyphPath() builds the outline in 18-point coordinates, and
 * the path is built once and then reused. The draw functions fill it, optionally with a rim.
 * MenuIconImage::render rasterises the glyph at a scale and punches out a ring for the status dot.
 * MenuIconEngine calls render for every paint or pixmap request, and GlyphLook::forPanel picks the
 * fill and the rim from the panel's text colour.
 */
#include "shell/OrvyMenuIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace OrvyMenuIcon {

namespace {

// An arc of the circle around `centre` from `from` to `to` degrees, angles growing clockwise on screen
// (the glyph is drawn with y growing downwards; Qt's angles grow the other way).
void arc(QPainterPath& path, QPointF centre, qreal radius, qreal from, qreal to)
{
    // Qt's arcTo takes a start angle and a sweep counter-clockwise, so both are negated. For
    // example, arc(-90, 0) around (12.4, 6.1) with radius 3.6 starts at (12.4, 2.5), the point the
    // previous lineTo reached, and sweeps clockwise to (16, 6.1), so arcTo adds no connecting
    // segment.
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -from, -(to - from));
}

} // namespace

QPainterPath glyphPath()
{
    QPainterPath glyph;
    glyph.moveTo(5.6, 2.5);
    glyph.lineTo(12.4, 2.5);
    arc(glyph, { 12.4, 6.1 }, 3.6, -90, 0);
    glyph.lineTo(16, 11.9);
    arc(glyph, { 12.4, 11.9 }, 3.6, 0, 90);
    glyph.lineTo(2, 15.5); // the square lower left corner is the bubble's tail
    glyph.lineTo(2, 6.1);
    arc(glyph, { 5.6, 6.1 }, 3.6, 180, 270);
    glyph.closeSubpath();

    struct Bar {
        qreal y, width;
    };
    // The bars start at x 4.8 and are 1.7 high. The middle one is shorter, and the longer ones end
    // at 13.2, inside the bubble's right edge at 16.
    for (const Bar bar : { Bar { 5.2, 8.4 }, Bar { 8.15, 5.8 }, Bar { 11.1, 8.4 } }) {
        QPainterPath rounded;
        // A corner radius of half the bar's 1.7 height gives fully round ends.
        rounded.addRoundedRect(QRectF(4.8, bar.y, bar.width, 1.7), 0.85, 0.85);
        // Running the other way round, the bar is a hole under the non-zero rule.
        glyph.addPath(rounded.toReversed());
    }
    // Under the winding rule, the reversed bars cancel the outline's winding to zero, so they stay
    // unfilled.
    glyph.setFillRule(Qt::WindingFill);
    return glyph;
}

namespace {

const QPainterPath& glyph()
{
    // Built on the first call only; a function-local static is initialised once, even with
    // concurrent callers.
    static const QPainterPath path = glyphPath();
    return path;
}

} // namespace

void drawGlyph(QPainter& painter, const QColor& color)
{
    painter.fillPath(glyph(), color);
}

void drawRimmedGlyph(QPainter& painter, const QColor& fill, const QColor& rim)
{
    // Stroked twice as wide as the rim, half of it under the fill.
    painter.strokePath(glyph(), QPen(rim, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Filling after the 2-point stroke covers its inner half, leaving a 1-point rim outside the
    // outline and inside each bar hole.
    painter.fillPath(glyph(), fill);
}

MenuIconImage ready()
{
    return { std::nullopt, QStringLiteral("Orvy Help") };
}

MenuIconImage withDot(const QColor& color, const QString& description)
{
    return { color, description };
}

} // namespace OrvyMenuIcon

GlyphLook GlyphLook::forPanel(const std::optional<QColor>& panelText, bool panelUnseen)
{
    // A known text colour on a panel the agent sees needs no rim.
    if (panelText && !panelUnseen)
        return { *panelText };
    const QColor fill = panelText.value_or(OrvyMenuIcon::unknownPanelFill);
    // qGray weighs red, green and blue 11:16:5; the default fill f4f4f4 gives 244, which is light,
    // so the rim is the dark shade.
    const bool lightFill = qGray(fill.rgb()) >= 128;
    return { fill, lightFill ? OrvyMenuIcon::unknownPanelRim : OrvyMenuIcon::unknownPanelFill };
}

QImage MenuIconImage::render(qreal scale, const GlyphLook& look) const
{
    // At scale 1.25 this gives qRound(22.5) = 23 pixels square.
    const int pixels = qRound(OrvyMenuIcon::size * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    if (look.rim)
        OrvyMenuIcon::drawRimmedGlyph(painter, look.fill, *look.rim);
    else
        OrvyMenuIcon::drawGlyph(painter, look.fill);
    if (dot) {
        // A ring punched out of the glyph keeps the dot readable on it.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // Both circles are centred at (14.6, 14.6): the cleared disc is 9.2 wide and the dot 6.4
        // wide, leaving a transparent ring 1.4 points wide. The cleared disc runs past the image
        // edge and is clipped.
        painter.drawEllipse(QRectF(10, 10, 9.2, 9.2));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(*dot);
        painter.drawEllipse(QRectF(11.4, 11.4, 6.4, 6.4));
    }
    painter.end();
    // With this ratio the image's logical size is 18 points at any scale.
    image.setDevicePixelRatio(scale);
    return image;
}

namespace {

class MenuIconEngine final : public QIconEngine {
public:
    MenuIconEngine(MenuIconImage image, GlyphLook look)
        : image_(std::move(image))
        , look_(std::move(look))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // A 22-pixel rect at ratio 2 renders 44 pixels, then takes the painter's ratio so it draws
        // 22 logical pixels wide.
        QImage image = image_.render(side * ratio / OrvyMenuIcon::size, look_);
        image.setDevicePixelRatio(ratio);
        // Centres the square image in a rect that is not square.
        painter->drawImage(QPointF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0), image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        // A 32x24 request yields a 24-pixel square pixmap at ratio 1.
        QImage image = image_.render(side / OrvyMenuIcon::size, look_);
        image.setDevicePixelRatio(1);
        return QPixmap::fromImage(image);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : MenuIconImage::pixmapSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new MenuIconEngine(image_, look_); }

private:
    MenuIconImage image_;
    GlyphLook look_;
};

} // namespace

QIcon MenuIconImage::icon(const GlyphLook& look) const
{
    // QIcon takes ownership of the engine.
    return QIcon(new MenuIconEngine(*this, look));
}
