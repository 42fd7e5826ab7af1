/*
 * Draws a named symbol as icon-font text, centred by the ink of its glyph rather than by font
 * metrics; the cut-out-of-disc name is instead built as a path, the font's "circle" glyph minus
 * its own mark at 62 % size. glyphBounds serves both sizeHint and paint, so the size asked for
 * matches what is drawn. The widget lets mouse events pass through.
 */
#include "ui/design/SymbolIcon.h"

#include "ui/design/OrvyFonts.h"
#include "ui/design/OrvySymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The icon font's filled circle with the symbol's glyph, smaller, cut out of its middle; relative to
// the baseline origin, as a glyph is.
QPainterPath discPath(const QString& name, qreal points)
{
    const QFont font = OrvyFonts::symbols(points);
    QPainterPath disc;
    disc.addText(QPointF(), font, QStringLiteral("circle"));
    // The mark takes about as much of the disc as the cross of "xmark.circle.fill" does.
    QFont markFont = font;
    markFont.setPointSizeF(font.pointSizeF() * 0.62);
    QPainterPath mark;
    mark.addText(QPointF(), markFont, OrvySymbols::ligature(name));
    // Centres the mark on the disc by matching the centres of their bounding boxes.
    mark.translate(disc.boundingRect().center() - mark.boundingRect().center());
    return disc.subtracted(mark);
}

} // namespace

SymbolIcon::SymbolIcon(const QString& name, qreal points, const QColor& color, qreal frameHeight, QWidget* parent)
    : QWidget(parent)
    , name_(name)
    , points_(points)
    , color_(color)
    , frameHeight_(frameHeight)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolIcon::setName(const QString& name)
{
    name_ = name;
    update();
}

void SymbolIcon::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QRectF SymbolIcon::glyphBounds(const QString& name, qreal points)
{
    if (OrvySymbols::cutOutOfDisc(name))
        return discPath(name, points).boundingRect();
    // The tight rect covers only the ink, relative to the baseline origin, not the font's ascent
    // or advance.
    return QFontMetricsF(OrvyFonts::symbols(points)).tightBoundingRect(OrvySymbols::ligature(name));
}

QSize SymbolIcon::sizeHint() const
{
    const QRectF glyph = glyphBounds(name_, points_);
    const qreal side = std::max(glyph.width(), glyph.height());
    // Width is always the glyph's longer side; a positive frameHeight replaces only the height. A
    // 14.2 by 16.8 glyph gives 17 by 17, or 17 by 20 with frameHeight 20.
    const qreal height = frameHeight_ > 0 ? frameHeight_ : side;
    return {int(std::ceil(side)), int(std::ceil(height))};
}

void SymbolIcon::paint(QPainter& painter, const QRectF& rect, const QString& name, qreal points, const QColor& color)
{
    const QString glyph = OrvySymbols::ligature(name);
    // An unknown name has no ligature, so nothing is drawn.
    if (glyph.isEmpty())
        return;
    const QRectF bounds = glyphBounds(name, points);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the baseline origin so the ink's centre lands on the rect's centre: rect centre (10,
    // 10) and ink centre (7, −6) give origin (3, 16).
    const QPointF origin(rect.center().x() - bounds.center().x(), rect.center().y() - bounds.center().y());
    if (OrvySymbols::cutOutOfDisc(name)) {
        painter.fillPath(discPath(name, points).translated(origin), color);
    } else {
        painter.setFont(OrvyFonts::symbols(points));
        painter.setPen(color);
        painter.drawText(origin, glyph);
    }
    painter.restore();
}

void SymbolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A default, invalid colour falls back to the palette's window text colour.
    paint(painter, rect(), name_, points_, color_.isValid() ? color_ : palette().color(QPalette::WindowText));
}
