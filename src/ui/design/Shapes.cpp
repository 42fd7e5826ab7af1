/*
 * Builds the design's rounded shapes as painter paths and paints with them: roundedRect traces
 * continuous corners from one table of unit-radius points turned to each corner, capsule uses Qt's
 * circular rounded rectangle, and the fill, inset stroke and circular image helpers wrap their
 * painter changes in save and restore.
 */
#include "ui/design/Shapes.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace Shapes {

namespace {

// A continuous corner reaches this many radii along each edge.
constexpr qreal kReach = 1.52866483;

} // namespace

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // A rectangle with zero or negative width or height gives an empty path.
    if (rect.isEmpty())
        return path;
    // Each corner spans r times kReach along both edges, so r is capped to let two corners meet at
    // most: a 100 by 40 rect asking for 20 gets 40 / 2 / 1.5287 ≈ 13.08, each corner spanning 20.
    // A negative radius becomes 0.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0 / kReach);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // One corner in unit radii, from the top edge round to the right edge, as seen from the
    // top-right corner: (distance from the vertical edge, distance from the horizontal edge).
    struct Pt {
        qreal a, b;
    };
    // Three cubic segments joined by two short lines; entries 0 and 11 lie on the edges at kReach
    // radii, where the straight sides begin.
    static constexpr Pt kCorner[] = {
        {1.52866483, 0.0},        // start on the edge
        {1.08849323, 0.0},        {0.86840689, 0.0},        {0.66993427, 0.06549600},
        {0.63149399, 0.07491100}, // line
        {0.37282392, 0.16905899}, {0.16906013, 0.37282401}, {0.07491100, 0.63149399},
        {0.06549600, 0.66993427}, // line
        {0.0, 0.86840689},        {0.0, 1.08849323},        {0.0, 1.52866483},
    };
    // Maps corner coordinates to each of the four corners, walking clockwise.
    auto corner = [&](int which, const Pt& p) -> QPointF {
        // Each case swaps or mirrors the table's two distances so the same points run clockwise
        // round that corner.
        switch (which) {
        case 0: return {right - p.a * r, top + p.b * r};      // top-right
        case 1: return {right - p.b * r, bottom - p.a * r};   // bottom-right
        case 2: return {left + p.a * r, bottom - p.b * r};    // bottom-left
        default: return {left + p.b * r, top + p.a * r};      // top-left
        }
    };
    // Starts on the top edge where the top-left corner ends, so the first lineTo draws the top
    // side.
    path.moveTo(corner(3, kCorner[11]));
    for (int which = 0; which < 4; ++which) {
        path.lineTo(corner(which, kCorner[0]));
        path.cubicTo(corner(which, kCorner[1]), corner(which, kCorner[2]), corner(which, kCorner[3]));
        path.lineTo(corner(which, kCorner[4]));
        path.cubicTo(corner(which, kCorner[5]), corner(which, kCorner[6]), corner(which, kCorner[7]));
        path.lineTo(corner(which, kCorner[8]));
        path.cubicTo(corner(which, kCorner[9]), corner(which, kCorner[10]), corner(which, kCorner[11]));
    }
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side as radius makes the short ends full semicircles.
    const qreal r = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(rect, radius), brush);
    painter.restore();
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color,
                         qreal width, const QVector<qreal>& dash)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width);
    if (!dash.isEmpty()) {
        // Qt measures dash patterns in pen widths.
        QVector<qreal> pattern;
        for (qreal length : dash)
            pattern << length / width;
        pen.setDashPattern(pattern);
        // Flat caps keep each dash its given length; square or round caps would add a pen width to
        // every dash.
        pen.setCapStyle(Qt::FlatCap);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2.0;
    // Insetting by half the width puts the stroke's outer edge on the rectangle; the radius
    // shrinks by the same amount, never below zero.
    painter.drawPath(roundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(radius - inset, 0.0)));
    painter.restore();
}

void drawImageInCircle(QPainter& painter, const QImage& image, const QRectF& circle)
{
    const QSizeF source = image.size();
    // The larger ratio makes the image cover the circle: a 200 by 100 image in a 50 by 50 circle
    // scales by 0.5 to 100 by 50, centred, with 25 cut off each side.
    const qreal scale = std::max(circle.width() / source.width(), circle.height() / source.height());
    const QSizeF shown = source * scale;
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.save();
    // Intersecting keeps any clip the caller already set; restore puts the clip back afterwards.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(QRectF(circle.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), image);
    painter.restore();
}

} // namespace Shapes
