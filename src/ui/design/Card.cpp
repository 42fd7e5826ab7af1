#include "ui/design/Card.h"

#include "ui/design/Orvy.h"
#include "ui/design/Shapes.h"

#include <QBoxLayout>
#include <QPainter>

Card::Card(Look look, QBoxLayout* content, QMargins padding, QWidget* parent)
    : QWidget(parent)
    , look_(look)
{
    content->setContentsMargins(padding);
    setLayout(content);
}

void Card::setOutlineOpacity(qreal opacity)
{
    outlineOpacity_ = opacity;
    update();
}

QColor Card::fillColor() const
{
    return look_ == Look::cream ? Orvy::cream : Orvy::tile;
}

QColor Card::outlineColor() const
{
    return look_ == Look::cream ? Orvy::withOpacity(Orvy::amber, outlineOpacity_) : QColor();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    Shapes::fillRounded(painter, area, 12, fillColor());
    if (outlineColor().isValid())
        Shapes::strokeRoundedInside(painter, area, 12, outlineColor(), 1);
}
