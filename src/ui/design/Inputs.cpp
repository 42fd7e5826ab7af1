/*
 * Implements the kit's inputs on top of Qt widgets. Each one paints the shared InputFace itself: a
 * white rounded face with a teal ring while focused. Where Qt still draws the text, it draws on a
 * palette that usePalette makes transparent, so the face shows through. TextField and Picker share
 * the 13-point font and the 28-point height. SelectableText refits its font to its width on every
 * text change and resize. TextEditor wraps a QPlainTextEdit and repaints its face when the inner
 * editor's focus changes. CheckBox draws its box, tick and label entirely itself.
 */
#include "ui/design/Inputs.h"

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int kFieldPaddingX = 8;
constexpr qreal kFieldHeight = 28;

// Text, placeholder and selection colours of the kit's inputs; the base is left to the face.
void usePalette(QWidget* input)
{
    QPalette colours = input->palette();
    // The base and window colours are transparent so that Qt's own drawing does not cover the face
    // painted underneath.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, Orvy::cardText);
    colours.setColor(QPalette::WindowText, Orvy::cardText);
    colours.setColor(QPalette::ButtonText, Orvy::cardText);
    colours.setColor(QPalette::PlaceholderText, Orvy::withOpacity(Orvy::tileLabel, 0.75));
    colours.setColor(QPalette::Highlight, Orvy::withOpacity(Orvy::teal, 0.28));
    colours.setColor(QPalette::HighlightedText, Orvy::cardText);
    input->setPalette(colours);
}

QFont fieldFont()
{
    return OrvyFonts::system(13);
}

} // namespace

namespace InputFace {

void paint(QPainter& painter, const QRectF& rect, bool focused)
{
    // The fill goes first and the stroke after it, inside the edge, so the outline stays visible:
    // 2 points of teal with focus, 1 point of line colour without.
    Shapes::fillRounded(painter, rect, radius, Qt::white);
    if (focused)
        Shapes::strokeRoundedInside(painter, rect, radius, Orvy::teal, 2);
    else
        Shapes::strokeRoundedInside(painter, rect, radius, Orvy::line, 1);
}

} // namespace InputFace

TextField::TextField(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    // Without a frame the style draws nothing around the field; the face comes from paintEvent.
    setFrame(false);
    setFont(fieldFont());
    setPlaceholderText(placeholder);
    // Keeps the text 8 points from each side of the face.
    setTextMargins(kFieldPaddingX, 0, kFieldPaddingX, 0);
    usePalette(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TextField::sizeHint() const
{
    return {160, int(kFieldHeight)};
}

QSize TextField::minimumSizeHint() const
{
    // The width is 2 × 8 + 20 = 36 points: both paddings plus a little room for text.
    return {2 * kFieldPaddingX + 20, int(kFieldHeight)};
}

void TextField::paintEvent(QPaintEvent* event)
{
    {
        // The painter is scoped so it ends before the base paintEvent opens its own painter on the
        // same widget, because only one painter may be active on a device at a time.
        QPainter painter(this);
        InputFace::paint(painter, rect(), hasFocus());
    }
    QLineEdit::paintEvent(event);
}

SelectableText::SelectableText(const QFont& font, QWidget* parent)
    : QLineEdit(parent)
    , base_(font)
{
    setFrame(false);
    // Read-only, so the text can be selected and copied but not edited.
    setReadOnly(true);
    setFont(font);
    usePalette(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // A text wider than the room shows its beginning, not the end where the cursor was put.
        setCursorPosition(0);
        // The size hint depends on the text, so the layout is told to ask for it again.
        fit();
        updateGeometry();
    });
}

void SelectableText::setText(const QString& text)
{
    if (text != QLineEdit::text())
        QLineEdit::setText(text);
}

void SelectableText::setMinimumScale(qreal scale)
{
    minimumScale_ = scale;
    // Refits at once so the new scale applies without waiting for a resize.
    fit();
}

void SelectableText::setColor(const QColor& color)
{
    // Changes only the text colour; the rest of the palette from usePalette stays.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

qreal SelectableText::room() const
{
    // QLineEdit keeps a fixed margin of two pixels on each side of its text.
    return width() - 4.0;
}

void SelectableText::fit()
{
    // Works from base_ every time, not from the current font, so repeated fits never compound the
    // shrinking.
    setFont(TextLabel::shrunkToFit(base_, text(), room(), minimumScale_));
}

bool SelectableText::isCut() const
{
    // Measures with font(), the already fitted font, so it is true only when even the shrunk text
    // is too wide.
    return QFontMetricsF(font()).horizontalAdvance(text()) > room();
}

QSize SelectableText::sizeHint() const
{
    // Measured with base_, so the hint never shrinks along with the fitted font. Example: an
    // advance of 100.3 gives a width of ceil(105.3) = 106.
    const QFontMetricsF metrics(base_);
    // The height stays that of the full-size font, so a shrunk text does not move what is below it.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 5)), int(std::ceil(metrics.height() + 2))};
}

QSize SelectableText::minimumSizeHint() const
{
    // A minimum width of 0 lets layouts squeeze it; fit then shrinks the font and finally cuts off
    // the end.
    return {0, sizeHint().height()};
}

void SelectableText::resizeEvent(QResizeEvent* event)
{
    // width() already holds the new size here, so fit uses the new room.
    fit();
    QLineEdit::resizeEvent(event);
}

TextEditor::TextEditor(const QFont& font, int height, QWidget* parent)
    : QWidget(parent)
    , editor_(new QPlainTextEdit)
{
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(font);
    // Tab moves the focus on instead of inserting a tab character.
    editor_->setTabChangesFocus(true);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->document()->setDocumentMargin(4);
    usePalette(editor_);
    // The viewport does not fill its background, so the face this widget paints shows through.
    editor_->viewport()->setAutoFillBackground(false);
    // A thin scroll bar of the kit's colours instead of the style's trough and arrows.
    editor_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 16px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(Orvy::barTrack.name()));
    // Focus lands on the inner editor, not on this widget, so filtering its events is how the ring
    // learns when to redraw.
    editor_->installEventFilter(this);
    auto* box = new QVBoxLayout(this);
    // Inside the 2-point focus ring.
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(editor_);
    setFixedHeight(height);
    // Focusing the TextEditor hands the focus to the inner editor.
    setFocusProxy(editor_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool TextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // Events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

void TextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    InputFace::paint(painter, rect(), editor_->hasFocus());
}

Picker::Picker(QWidget* parent)
    : QComboBox(parent)
{
    setFont(fieldFont());
    usePalette(this);
    // Reachable by both Tab and click, so the focus ring can appear.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The pop-up list in the kit's colours: white rows, the chosen one tinted teal.
    view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: white; color: %1; border: 1px solid %2;"
                                         " outline: 0; padding: 2px; selection-background-color: %3;"
                                         " selection-color: %1; }")
                              .arg(Orvy::cardText.name(), Orvy::line.name(),
                                   Orvy::withOpacity(Orvy::teal, 0.18).name(QColor::HexArgb)));
    view()->setFont(fieldFont());
}

QSize Picker::sizeHint() const
{
    const QFontMetricsF metrics(fieldFont());
    qreal widest = 0;
    // Sized to the widest row, not the current one, so choosing another row does not change the
    // width. Example: a widest row of 90.2 gives 91 + 16 + 20 = 127.
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(row)));
    return {int(std::ceil(widest)) + 2 * kFieldPaddingX + 20, int(kFieldHeight)};
}

QSize Picker::minimumSizeHint() const
{
    // 2 × 8 + 40 = 56 points, enough for a little text and the chevron.
    return {2 * kFieldPaddingX + 40, int(kFieldHeight)};
}

void Picker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    InputFace::paint(painter, rect(), hasFocus());
    constexpr qreal chevron = 16;
    // A 16-wide chevron area, 8 points from the right edge, at full height.
    const QRectF chevronRect(width() - kFieldPaddingX - chevron, 0, chevron, height());
    SymbolIcon::paint(painter, chevronRect, QStringLiteral("chevron.up.chevron.down"), 11, Orvy::tileLabel);
    const QFontMetricsF metrics(fieldFont());
    // The text stops 4 points short of the chevron. Example: at a width of 200 the chevron starts
    // at 176, so the room is 176 − 4 − 8 = 164.
    const qreal room = chevronRect.left() - 4 - kFieldPaddingX;
    painter.setFont(fieldFont());
    painter.setPen(Orvy::cardText);
    painter.drawText(QPointF(kFieldPaddingX, (height() - metrics.height()) / 2.0 + metrics.ascent()),
                     metrics.elidedText(currentText(), Qt::ElideRight, room));
}

namespace {

// A 16-point box, set 2 points in so the focus ring fits around it, with 7 points to the label.
constexpr qreal kBox = 16, kBoxInset = 2, kBoxSpacing = 7;

} // namespace

CheckBox::CheckBox(const QString& text, const QFont& font, QWidget* parent)
    : QCheckBox(text, parent)
{
    setFont(font);
    usePalette(this);
    setCursor(Qt::PointingHandCursor);
}

QRectF CheckBox::boxRect() const
{
    // 2 points from the left edge and centred vertically.
    return QRectF(kBoxInset, (height() - kBox) / 2.0, kBox, kBox);
}

QSize CheckBox::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal width = kBoxInset + kBox + kBoxSpacing + metrics.horizontalAdvance(text()) + 1;
    // The height is at least 20 (the box plus the ring room above and below) or the font height if
    // that is larger.
    return {int(std::ceil(width)), int(std::ceil(std::max(kBox + 2 * kBoxInset, metrics.height())))};
}

bool CheckBox::hitButton(const QPoint& pos) const
{
    // The label counts as part of the checkbox too, not only the box.
    return rect().contains(pos);
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    // The focus ring stands 2 points round the box, in the same teal as the fields' ring.
    if (hasFocus())
        Shapes::strokeRoundedInside(painter, box.adjusted(-kBoxInset, -kBoxInset, kBoxInset, kBoxInset), 6,
                                    Orvy::withOpacity(Orvy::teal, 0.5), 2);
    if (isChecked()) {
        Shapes::fillRounded(painter, box, 4, Orvy::teal);
        QPainterPath tick;
        // The tick's points are relative to the box. Example: a box at (2, 2) of size 16 gives (6,
        // 10.5), (9, 13.5) and (14.5, 6.5).
        tick.moveTo(box.left() + 4, box.center().y() + 0.5);
        tick.lineTo(box.left() + 7, box.center().y() + 3.5);
        tick.lineTo(box.right() - 3.5, box.top() + 4.5);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        Shapes::fillRounded(painter, box, 4, Qt::white);
        Shapes::strokeRoundedInside(painter, box, 4, Orvy::withOpacity(Orvy::tileLabel, 0.6), 1.25);
    }
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(Orvy::cardText);
    const qreal x = box.right() + kBoxSpacing;
    // The label is elided to whatever width remains after the box and the spacing.
    painter.drawText(QPointF(x, (height() - metrics.height()) / 2.0 + metrics.ascent()),
                     metrics.elidedText(text(), Qt::ElideRight, width() - x));
}
