/*
 * Paints the two badges. IconBadge fills a rounded mint tile and draws its symbol on it.
 * AvatarBadge draws either a picture cropped to a circle with a ring, or a disc carrying a
 * fallback symbol. Each setter repaints through update, and the fixed size policy keeps both
 * badges at their size hints.
 */
#include "ui/design/Badges.h"

#include "ui/design/Orvy.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

IconBadge::IconBadge(const QString& symbol, qreal symbolPoints, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , symbolPoints_(symbolPoints)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconBadge::setSymbol(const QString& symbol)
{
    // An unchanged symbol skips the repaint.
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void IconBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    Shapes::fillRounded(painter, area, 12, Orvy::withOpacity(Orvy::mint, 0.18));
    SymbolIcon::paint(painter, area, symbol_, symbolPoints_, Orvy::teal);
}

AvatarBadge::AvatarBadge(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AvatarBadge::setImage(const std::optional<QImage>& image)
{
    // An image that is null counts as none: showsImage is then false and the fallback is painted.
    image_ = image;
    update();
}

void AvatarBadge::setFallback(const Fallback& fallback)
{
    fallback_ = fallback;
    update();
}

void AvatarBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF circle(rect());
    // This needs both a stored image and one that is not null.
    if (showsImage()) {
        Shapes::drawImageInCircle(painter, *image_, circle);
        // The ring lies just inside the frame, so none of it is cut off at the widget's edge.
        painter.setPen(QPen(Orvy::mint, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Orvy::withOpacity(Orvy::mint, fallback_.discOpacity));
    painter.drawEllipse(circle);
    // The default symbolColor is invalid, so the teal is used.
    SymbolIcon::paint(painter, circle, fallback_.symbol, 20,
                      fallback_.symbolColor.isValid() ? fallback_.symbolColor : Orvy::teal);
}
