#include "ui/design/SymbolIcon.h"

#include "ui/design/OrvyFonts.h"
#include "ui/design/OrvySymbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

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
    return QFontMetricsF(OrvyFonts::symbols(points)).tightBoundingRect(OrvySymbols::ligature(name));
}

QSize SymbolIcon::sizeHint() const
{
    const QRectF glyph = glyphBounds(name_, points_);
    const qreal side = std::max(glyph.width(), glyph.height());
    const qreal height = frameHeight_ > 0 ? frameHeight_ : side;
    return {int(std::ceil(side)), int(std::ceil(height))};
}

void SymbolIcon::paint(QPainter& painter, const QRectF& rect, const QString& name, qreal points, const QColor& color)
{
    const QString glyph = OrvySymbols::ligature(name);
    if (glyph.isEmpty())
        return;
    const QRectF bounds = glyphBounds(name, points);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(OrvyFonts::symbols(points));
    painter.setPen(color);
    const QPointF origin(rect.center().x() - bounds.center().x(), rect.center().y() - bounds.center().y());
    painter.drawText(origin, glyph);
    painter.restore();
}

void SymbolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), name_, points_, color_.isValid() ? color_ : palette().color(QPalette::WindowText));
}
