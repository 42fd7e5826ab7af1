/*
 * Builds the reply line edit as a frameless field in the 13-point system font, padded by fixed
 * margins. Its rounded face is painted under the line edit's own drawing.
 */
#include "shell/panels/ReplyField.h"

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kVerticalPadding = 7;
constexpr int kHorizontalPadding = 10;

} // namespace

ReplyField::ReplyField(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFrame(false);
    setFont(OrvyFonts::system(13));
    // These margins also set sizeHint's height: one text line plus 7 above and 7 below.
    setTextMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = palette();
    // A transparent base lets the rounded face painted in paintEvent show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::PlaceholderText, Orvy::withOpacity(Qt::white, 0.45));
    colours.setColor(QPalette::Highlight, Orvy::withOpacity(Orvy::mint, 0.5));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ReplyField::sizeHint() const
{
    // The fractional line height is rounded up so descenders are not clipped.
    const int line = int(std::ceil(QFontMetricsF(font()).height()));
    return { 120, line + 2 * kVerticalPadding };
}

QSize ReplyField::minimumSizeHint() const
{
    // Only the width is allowed to shrink, to 60; the height stays fixed.
    return { 60, sizeHint().height() };
}

void ReplyField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, QRectF(rect()), 9, Orvy::withOpacity(Qt::white, 0.1));
    }
    QLineEdit::paintEvent(event);
}
