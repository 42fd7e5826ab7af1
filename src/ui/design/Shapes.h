#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Rounded shapes of the design: rounded rectangles with continuous corners (the curvature
// eases into the straight edges instead of meeting a circular arc) and capsules.
namespace Shapes {

QPainterPath roundedRect(const QRectF& rect, qreal radius);
QPainterPath capsule(const QRectF& rect);

// Fills the rounded rectangle.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);

// A line of `width` drawn inside the edge of the rounded rectangle; `dash` is the drawn and
// gap lengths in points, empty for a solid line.
void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color,
                         qreal width, const QVector<qreal>& dash = {});

// Draws `image` scaled to fill the circle of `circle`: the shorter side fits, the longer one is cut
// evenly. The painter's clip is left as it was.
void drawImageInCircle(QPainter& painter, const QImage& image, const QRectF& circle);

} // namespace Shapes
