/*
 * Paints the design system's buttons, each a PlainButton that keeps its title as the widget text
 * and draws everything itself. OutlineButton takes its colours, font, height and radius from a
 * Face, and PrimaryButton and RedOutlineButton only pick a Face. TextLinkButton lays out an
 * optional symbol and then its text at a horizontal alignment. SmallAction and TicketRow place
 * child labels in layouts and paint only their background, plus, for TicketRow, the radio mark at
 * the place the layout gives its empty mark widget. Size hints measure the same fonts the painting
 * uses.
 */
#include "ui/design/Buttons.h"

#include "ui/design/Backgrounds.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kButtonHeight = 40;
constexpr qreal kRadius = 12;

QFont primaryFont()
{
    return OrvyFonts::system(13.5, QFont::Bold);
}

QFont secondaryFont()
{
    return OrvyFonts::system(13.5, QFont::DemiBold);
}

// Rounding up keeps integer size hints from being narrower than the text: 57.2 becomes 58.
int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

void drawCentredTitle(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color,
                      const QString& title)
{
    const QFontMetricsF metrics(font);
    // A title wider than the rect ends in an ellipsis instead of running past the edges.
    const QString shown = metrics.elidedText(title, Qt::ElideRight, rect.width());
    painter.setFont(font);
    painter.setPen(color);
    // This centres the line horizontally. In a rect 200 wide, text 80 wide starts 60 in from the
    // left.
    const qreal x = rect.left() + (rect.width() - metrics.horizontalAdvance(shown)) / 2.0;
    // This centres the line box vertically, then drops to the baseline. With a height of 40, a
    // line of 17 and an ascent of 13, the baseline is 11.5 + 13 = 24.5.
    const qreal baseline = rect.top() + (rect.height() - metrics.height()) / 2.0 + metrics.ascent();
    painter.drawText(QPointF(x, baseline), shown);
}

} // namespace

OutlineButton::OutlineButton(const QString& title, const Face& face, Action action, QWidget* parent)
    : PlainButton(std::move(action), parent)
    , face_(face)
    , idleTitle_(title)
{
    // The constructor title is kept apart in idleTitle_ so that setBusy can restore it after
    // showing another title.
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutlineButton::setBusy(bool busy, const QString& busyTitle)
{
    // Disabling while busy keeps a second click from firing the action while the busy title is
    // shown.
    setTitle(busy ? busyTitle : idleTitle_);
    setEnabled(!busy);
}

QSize OutlineButton::sizeHint() const
{
    // The ideal width leaves 18 points on each side of the title. The minimum leaves only 6, so
    // layouts can squeeze the button that far before the title is elided.
    return {textWidth(face_.font, text()) + 36, face_.height};
}

QSize OutlineButton::minimumSizeHint() const
{
    return {textWidth(face_.font, text()) + 12, face_.height};
}

void OutlineButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, rect(), face_.radius, Qt::white);
    Shapes::strokeRoundedInside(painter, rect(), face_.radius, face_.outline, 1.5);
    drawCentredTitle(painter, rect(), face_.font, face_.title, text());
}

QPainterPath OutlineButton::hitShape() const
{
    return Shapes::roundedRect(rect(), face_.radius);
}

// The braced Face sets outline, title colour, font and height; the radius keeps its default of 12.
PrimaryButton::PrimaryButton(const QString& title, Action action, QWidget* parent)
    : OutlineButton(title, {Orvy::ctaAmber, Orvy::ctaAmberText, primaryFont(), kButtonHeight}, std::move(action), parent)
{
}

RedOutlineButton::RedOutlineButton(const QString& title, Action action, QWidget* parent)
    : OutlineButton(title, {Orvy::red, Orvy::red, primaryFont(), kButtonHeight}, std::move(action), parent)
{
}

TextLinkButton::TextLinkButton(const QString& title, const QFont& font, const QColor& color, Action action,
                               QWidget* parent)
    : PlainButton(std::move(action), parent)
    , font_(font)
    , color_(color)
{
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextLinkButton::setSymbol(const QString& symbol, qreal points, qreal spacing)
{
    symbol_ = symbol;
    symbolPoints_ = points;
    symbolSpacing_ = spacing;
    // The symbol changes faceWidth and so the size hint, so the layout must ask again.
    updateGeometry();
    update();
}

void TextLinkButton::setFaceAlignment(Qt::Alignment alignment)
{
    // Vertical bits are dropped because the face is always placed vertically by baseline(), not by
    // alignment.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

qreal TextLinkButton::faceWidth() const
{
    qreal width = QFontMetricsF(font_).horizontalAdvance(text());
    if (!symbol_.isEmpty())
        width += symbolWidth() + symbolSpacing_;
    return width;
}

qreal TextLinkButton::faceLeft() const
{
    if (alignment_ & Qt::AlignHCenter)
        return (width() - faceWidth()) / 2.0;
    if (alignment_ & Qt::AlignRight)
        return width() - faceWidth();
    return 0;
}

qreal TextLinkButton::symbolWidth() const
{
    return SymbolIcon::glyphBounds(symbol_, symbolPoints_).width();
}

qreal TextLinkButton::baseline() const
{
    const QFontMetricsF metrics(font_);
    return (height() - metrics.height()) / 2.0 + metrics.ascent();
}

QPainterPath TextLinkButton::hitShape() const
{
    QPainterPath path;
    path.addRect(QRectF(rect()));
    return path;
}

QSize TextLinkButton::sizeHint() const
{
    return {int(std::ceil(faceWidth())), int(std::ceil(QFontMetricsF(font_).height()))};
}

void TextLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    qreal x = faceLeft();
    if (!symbol_.isEmpty()) {
        SymbolIcon::paint(painter, QRectF(x, 0, symbolWidth(), height()), symbol_, symbolPoints_, color_);
        // The title starts after the symbol and its spacing, matching the width counted by
        // faceWidth.
        x += symbolWidth() + symbolSpacing_;
    }
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(QPointF(x, baseline()), text());
}

QPainterPath TextLinkButton::focusRingShape() const
{
    // Round the box, whose edges the text touches: a ring inside it would cross the text.
    const QRectF around = QRectF(rect()).adjusted(-4, -2, 4, 2);
    // The box grows 4 points at the sides and 2 above and below. Its radius is 6 unless the grown
    // box is under 12 high, and then it is half the height, which gives a capsule.
    return Shapes::roundedRect(around, std::min<qreal>(6, around.height() / 2));
}

SecondaryButton::SecondaryButton(const QString& title, Action action, QWidget* parent)
    : PlainButton(std::move(action), parent)
{
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SecondaryButton::sizeHint() const
{
    // The ideal width leaves 18 points on each side of the title, and with a Fixed policy this is
    // also its width.
    return {textWidth(secondaryFont(), text()) + 2 * 18, kButtonHeight};
}

void SecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, rect(), kRadius, Orvy::tile);
    drawCentredTitle(painter, rect(), secondaryFont(), Orvy::cardText, text());
}

SmallAction::SmallAction(const QString& icon, const QString& title, Action action, QWidget* parent)
    : PlainButton(std::move(action), parent)
    , icon_(new SymbolIcon(icon, 17, Orvy::teal, 20))
    , title_(new TextLabel(title, OrvyFonts::system(13, QFont::DemiBold)))
{
    setText(title);
    title_->setColor(Orvy::cardText);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setMinimumScale(0.85);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 10, 6, 10);
    column->setSpacing(5);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SmallAction::setIcon(const QString& icon)
{
    icon_->setName(icon);
}

void SmallAction::setTitle(const QString& title)
{
    // The base call keeps the button's text in step, and the label shows the new title.
    PlainButton::setTitle(title);
    title_->setText(title);
}

QSize SmallAction::sizeHint() const
{
    // The width is only the layout's side margins, so the Expanding policy shares space evenly
    // among neighbours. The height comes from the icon, title and margins.
    return {2 * 6, QWidget::sizeHint().height()};
}

void SmallAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipping keeps the glow background out of the rounded corners.
    painter.setClipPath(Shapes::roundedRect(rect(), kRadius));
    TileGlowBackground::paint(painter, rect());
}

TicketRow::TicketRow(const QString& title, const QString& subtitle, bool selected, bool dashed, Action action,
                     QWidget* parent)
    : PlainButton(std::move(action), parent)
    , title_(new TextLabel(title, OrvyFonts::system(13.5, QFont::Bold)))
    , subtitle_(new TextLabel(subtitle, OrvyFonts::system(11.5)))
    , mark_(new QWidget)
    , selected_(selected)
    , dashed_(dashed)
{
    setText(title);
    subtitle_->setColor(Orvy::tileLabel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 10, 13, 10);
    row->setSpacing(12);
    // The mark is painted by the row: its ring reaches a point beyond the 18-point frame.
    mark_->setFixedSize(18, 18);
    row->addWidget(mark_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TicketRow::setTitle(const QString& title)
{
    PlainButton::setTitle(title);
    title_->setText(title);
}

void TicketRow::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
}

void TicketRow::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void TicketRow::setDashed(bool dashed)
{
    dashed_ = dashed;
    update();
}

// paintEvent draws with these three colours, so they always match the selected_ state.
QColor TicketRow::fillColor() const
{
    return selected_ ? Orvy::cream : QColor(Qt::white);
}

QColor TicketRow::borderColor() const
{
    return selected_ ? Orvy::amber : Orvy::line;
}

QColor TicketRow::markColor() const
{
    return selected_ ? Orvy::ink : Orvy::line;
}

void TicketRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, rect(), kRadius, fillColor());
    // When dashed_ is set, the border is drawn with a 5-on, 4-off pattern; otherwise it is solid.
    Shapes::strokeRoundedInside(painter, rect(), kRadius, borderColor(), 2,
                                dashed_ ? QVector<qreal>{5, 4} : QVector<qreal>{});
    // The radio mark: a 2-point ring centred on the 18-point circle, a 10-point dot when chosen.
    const QRectF mark = mark_->geometry();
    painter.setPen(QPen(markColor(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Orvy::ink);
        // The 10-point dot is moved so its centre matches the ring's. A mark at (13, 20) has its
        // centre at (22, 29), so the dot starts at (17, 24).
        painter.drawEllipse(QRectF(0, 0, 10, 10).translated(mark.center() - QPointF(5, 5)));
    }
}
