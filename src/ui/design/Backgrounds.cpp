/*
 * Paints the decorative backgrounds as a base fill with one or two soft glows on top. EllipseGlow
 * turns fractions of the area into a centre point and extents, then hands them to the shared
 * helper. The helper draws a circular gradient under a horizontal scale, which turns it into an
 * ellipse. Each glow fades to full transparency at its edge, so the base shows beyond it.
 */
#include "ui/design/Backgrounds.h"

#include "ui/design/Orvy.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

// A rectangle filled with a radial gradient around `center` and then scaled horizontally
// about that centre, which turns the circle into an ellipse.
void paintStretchedGlow(QPainter& painter, const QRectF& area, const QPointF& center, qreal radius,
                        qreal scaleX, const QColor& color, qreal alpha)
{
    QRadialGradient gradient(center, radius);
    gradient.setColorAt(0.0, Orvy::withOpacity(color, alpha));
    gradient.setColorAt(1.0, Orvy::withOpacity(color, 0.0));
    painter.save();
    // Translating to the centre, scaling and translating back keeps the centre fixed while only x
    // stretches; the filled rectangle is transformed along with the gradient.
    painter.translate(center);
    painter.scale(scaleX, 1.0);
    painter.translate(-center);
    painter.fillRect(area, gradient);
    painter.restore();
}

} // namespace

QSizeF EllipseGlow::extents(const QSizeF& area) const
{
    // The floor of 1 keeps the later division by the vertical extent away from zero when an area
    // is empty.
    return {std::max(area.width() * rx, 1.0), std::max(area.height() * ry, 1.0)};
}

void EllipseGlow::paint(QPainter& painter, const QRectF& area) const
{
    const QSizeF ab = extents(area.size());
    const QPointF at(area.left() + center.x() * area.width(), area.top() + center.y() * area.height());
    // The radius is fade times the vertical extent, and the stretch is A/B. Example: a 400×100
    // area with rx 0.7, ry 0.6 and fade 0.62 gives A 280, B 60, a radius of 37.2 and a stretch of
    // about 4.67.
    paintStretchedGlow(painter, area, at, fade * ab.height(), ab.width() / ab.height(), color, alpha);
}

void MastheadBackground::paint(QPainter& painter, const QRectF& area)
{
    painter.save();
    // The clip keeps the stretched glows inside the strip; restore undoes both the clip and the
    // state saved with it.
    painter.setClipRect(area, Qt::IntersectClip);
    QLinearGradient base(area.topLeft(), area.bottomLeft());
    base.setColorAt(0.0, Orvy::shade::mastheadTop);
    base.setColorAt(1.0, Orvy::shade::mastheadBottom);
    painter.fillRect(area, base);
    EllipseGlow{Orvy::amber, 0.34, {0.1, 0.0}, 0.7, 0.6, 0.62}.paint(painter, area);
    EllipseGlow{Orvy::mintDark, 0.46, {1.0, 1.0}, 0.75, 0.65, 0.64}.paint(painter, area);
    painter.restore();
}

void TileGlowBackground::paint(QPainter& painter, const QRectF& area)
{
    // There is no clip here; the caller clips to its own shape.
    painter.fillRect(area, Orvy::shade::tileGlowBase);
    EllipseGlow{Orvy::amber, 0.13, {0.0, 0.0}, 0.8, 0.9, 0.6}.paint(painter, area);
    EllipseGlow{Orvy::mintDark, 0.13, {1.0, 1.0}, 0.8, 0.9, 0.6}.paint(painter, area);
}

void GlowBackground::paint(QPainter& painter, const QRectF& area)
{
    painter.fillRect(area, Qt::white);
    // These glows are centred on the corners, so only a quarter of each one falls inside the area.
    paintStretchedGlow(painter, area, area.topLeft(), 84, 1.83, Orvy::amber, 0.2);
    paintStretchedGlow(painter, area, area.bottomRight(), 98, 1.71, Orvy::mintDark, 0.18);
}
