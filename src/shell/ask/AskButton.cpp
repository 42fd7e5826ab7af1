/*
 * Draws the ask's button as a white rounded rectangle with an amber inside stroke and the title
 * centred, and sizes the button from the title's font. titleFont, sizeHint and paintEvent all read
 * the same small_ flag, so the measured size and the painted text use one font. hitShape returns
 * the same rounded outline that is painted.
 */
#include "shell/ask/AskButton.h"

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kRadius = 9;

} // namespace

AskButton::AskButton(const QString& title, bool small, Action action, QWidget* parent)
    : PlainButton(std::move(action), parent)
    , small_(small)
{
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont AskButton::titleFont() const
{
    return OrvyFonts::system(small_ ? 12.5 : 13.5, QFont::DemiBold);
}

QPainterPath AskButton::hitShape() const
{
    return Shapes::roundedRect(rect(), kRadius);
}

QSize AskButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    const int padding = small_ ? 7 : 9;
    // The width is the title's advance plus 14 on each side: a title 60.2 wide gives 61 + 28 = 89.
    return { int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * 14,
             int(std::ceil(metrics.height())) + 2 * padding };
}

QSize AskButton::minimumSizeHint() const
{
    // The minimum equals the hint, so a layout cannot squeeze the button below the title's
    // measured width.
    return sizeHint();
}

void AskButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, rect(), kRadius, Qt::white);
    Shapes::strokeRoundedInside(painter, rect(), kRadius, Orvy::amber, 1.5);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    // Elided against the full width, without the 14-pixel sides that sizeHint adds.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, width());
    painter.setFont(font);
    painter.setPen(Orvy::ink);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, shown);
}
