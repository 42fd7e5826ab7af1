/*
 * Draws a button from a Face value: a filled path (a capsule when the radius is negative,
 * otherwise a rounded rectangle), an optional stroke inside the edge, and an optional symbol
 * followed by the title, centred as one group. setFace replaces the whole face and redoes the size
 * policy, the geometry and the repaint, so changing any single field takes a full setFace.
 * sizeHint measures with the same font, symbol width and spacing that paintEvent uses to lay them
 * out.
 */
#include "ui/design/FilledButton.h"

#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

FilledButton::FilledButton(const QString& title, const Face& face, Action action, QWidget* parent)
    : PlainButton(std::move(action), parent)
{
    setText(title);
    setFace(face);
}

void FilledButton::setFace(const Face& face)
{
    face_ = face;
    // Horizontally fixed at the hint's width unless the face asks to fill the width.
    setSizePolicy(face_.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

qreal FilledButton::symbolWidth() const
{
    // Without a symbol there is no width, and no gap is added before the title either.
    if (face_.symbol.isEmpty())
        return 0;
    return SymbolIcon::glyphBounds(face_.symbol, face_.symbolPoints).width();
}

QSize FilledButton::sizeHint() const
{
    // A fixed face width overrides measuring; the height is always the face's height.
    if (face_.width > 0)
        return {face_.width, face_.height};
    qreal content = QFontMetricsF(face_.font).horizontalAdvance(text());
    // The gap is counted only when both a symbol and a title exist. Example: a title advance of
    // 40, a 13-wide symbol, spacing 5 and padding 12 give ceil(58) + 24 = 82.
    if (!face_.symbol.isEmpty())
        content += symbolWidth() + (text().isEmpty() ? 0 : face_.symbolSpacing);
    return {int(std::ceil(content)) + 2 * face_.padding, face_.height};
}

QSize FilledButton::minimumSizeHint() const
{
    // A full-width button may shrink to a square of its height, and its title then elides.
    return face_.fillsWidth ? QSize(face_.height, face_.height) : sizeHint();
}

QPainterPath FilledButton::shape() const
{
    const QRectF area(rect());
    return face_.radius < 0 ? Shapes::capsule(area) : Shapes::roundedRect(area, face_.radius);
}

QPainterPath FilledButton::hitShape() const
{
    // The area that counts as the button is exactly the path that gets filled.
    return shape();
}

void FilledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    const QPainterPath path = shape();
    if (face_.fill.isValid())
        painter.fillPath(path, face_.fill);
    if (face_.stroke.isValid()) {
        const QRectF area(rect());
        // For a capsule the stroke uses half the height as its corner radius.
        const qreal radius = face_.radius < 0 ? area.height() / 2 : face_.radius;
        Shapes::strokeRoundedInside(painter, area, radius, face_.stroke, face_.strokeWidth);
    }

    const QFontMetricsF metrics(face_.font);
    const qreal symbols = symbolWidth();
    const qreal gap = symbols > 0 && !text().isEmpty() ? face_.symbolSpacing : 0;
    // The title's room is what is left after both paddings, the symbol and the gap; a negative
    // room is clamped to 0 when eliding.
    const qreal room = width() - 2.0 * face_.padding - symbols - gap;
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(room, 0));
    // Centres the symbol, the gap and the elided title together as one block.
    qreal x = (width() - (symbols + gap + metrics.horizontalAdvance(title))) / 2.0;
    if (symbols > 0) {
        SymbolIcon::paint(painter, QRectF(x, 0, symbols, height()), face_.symbol, face_.symbolPoints, face_.title);
        x += symbols + gap;
    }
    painter.setFont(face_.font);
    painter.setPen(face_.title);
    // Centres the line box vertically, then moves down by the ascent to reach the baseline.
    painter.drawText(QPointF(x, (height() - metrics.height()) / 2.0 + metrics.ascent()), title);
}
