#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The decorative backgrounds: soft elliptical glows of amber and teal on a base. Each paints
// into the area it is given; the caller clips to its own shape.

// A radial glow stretched into an ellipse: `rx` and `ry` are the extents as fractions of the
// area's width and height, `center` a unit point of the area, `fade` the fraction of the
// vertical extent at which the glow has faded out.
struct EllipseGlow {
    QColor color;
    qreal alpha = 1.0;
    QPointF center;
    qreal rx = 1.0;
    qreal ry = 1.0;
    qreal fade = 1.0;

    // Horizontal and vertical extents (A, B) for an area, never below 1 point.
    QSizeF extents(const QSizeF& area) const;
    void paint(QPainter& painter, const QRectF& area) const;
};

// The dark strip behind the header.
struct MastheadBackground {
    static void paint(QPainter& painter, const QRectF& area);
};

// The warm face of tiles and small actions.
struct TileGlowBackground {
    static void paint(QPainter& painter, const QRectF& area);
};

// The white card face with glows in two corners ("Get help now").
struct GlowBackground {
    static void paint(QPainter& painter, const QRectF& area);
};
