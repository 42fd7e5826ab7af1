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

QSize SymbolIcon::sizeHint() const
{
    const QFontMetricsF metrics(OrvyFonts::symbols(points_));
    const QRectF glyph = metrics.tightBoundingRect(OrvySymbols::ligature(name_));
    const qreal side = std::max(glyph.width(), glyph.height());
    const qreal height = frameHeight_ > 0 ? frameHeight_ : side;
    return {int(std::ceil(side)), int(std::ceil(height))};
}

void SymbolIcon::paint(QPainter& painter, const QRectF& rect, const QString& name, qreal points, const QColor& color)
{
    const QString glyph = OrvySymbols::ligature(name);
    if (glyph.isEmpty())
        return;
    const QFont font = OrvyFonts::symbols(points);
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(glyph);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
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
