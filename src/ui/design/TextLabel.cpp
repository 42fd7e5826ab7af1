/*
 * Draws plain text itself, either on one line or wrapped into several lines. A single-line label
 * shrinks its font through shrunkToFit and then elides what still does not fit; a wrapping label
 * is laid out by layOut, and the same helper measures its height in wrappedHeight and draws it in
 * paintEvent, so the height given to the layout matches the lines drawn. Setters that can change
 * the size go through changed(), which asks for both relayout and repaint; colour, alignment and
 * elide mode only repaint. The first label constructed installs an accessibility factory that
 * reports the whole text as the label's name.
 */
#include "ui/design/TextLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Result of layOut: the kept lines in order, their summed height, and whether text was left over
// beyond the line limit.
struct Lines {
    QList<QTextLine> lines;
    qreal height = 0;
    bool cut = false;
};

// Lays `layout` out at `width`, keeping at most `maxLines` lines (0: all).
Lines layOut(QTextLayout& layout, qreal width, int maxLines)
{
    QTextOption option;
    // Breaks at word boundaries, but also inside a word wider than the line, so a long unbroken
    // token such as a path still stays within the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Lines result;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The check runs only after a valid line was created, so cut means text really remains:
        // with maxLines 2, a text of exactly two lines ends on an invalid third line with cut
        // false, while a three-line text reaches this branch and the extra line is not kept.
        if (maxLines > 0 && result.lines.size() == maxLines) {
            result.cut = true;
            break;
        }
        line.setLineWidth(width);
        // Lines are stacked from y 0, each placed at the summed height of the lines above it.
        line.setPosition(QPointF(0, result.height));
        result.height += line.height();
        result.lines << line;
    }
    layout.endLayout();
    return result;
}

// QTextLayout starts a new line only at U+2028; the line breaks of text from outside ("\n", "\r\n",
// a lone "\r") would otherwise vanish and run the words on either side together.
QString withLineSeparators(const QString& text)
{
    QString laidOut = text;
    // "\r\n" must be replaced first; otherwise the separate '\r' and '\n' passes would turn it
    // into two separators and an extra empty line.
    laidOut.replace(QStringLiteral("\r\n"), QChar(QChar::LineSeparator));
    laidOut.replace(QLatin1Char('\r'), QChar(QChar::LineSeparator));
    laidOut.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return laidOut;
}

int ceilToInt(qreal value)
{
    // The small offset keeps floating-point noise from adding a pixel: 20.0000001 gives 20, while
    // 20.3 gives 21.
    return int(std::ceil(value - 1e-6));
}

// The label draws its own text, so assistive technology (a screen reader, a desktop test) is told it
// here, as a stock label would: a static text whose name is the whole text, however it is cut on screen.
class AccessibleTextLabel : public QAccessibleWidget {
public:
    explicit AccessibleTextLabel(TextLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    // Only the Name is replaced, and only while no accessible name has been set on the widget; an
    // explicit name and every other kind of text come from the base class.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TextLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks each installed factory by class name; returning null for every other class leaves those
// objects to the other factories and to Qt's defaults.
QAccessibleInterface* accessibleTextLabel(const QString& className, QObject* object)
{
    if (className == QLatin1String("TextLabel") && object && object->isWidgetType())
        return new AccessibleTextLabel(static_cast<TextLabel*>(object));
    return nullptr;
}

} // namespace

TextLabel::TextLabel(const QString& text, const QFont& font, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , font_(font)
{
    // The function-local static runs the install once, on the first TextLabel constructed, however
    // many labels follow.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleTextLabel);
        return true;
    }();
    Q_UNUSED(accessible);
    // Single-line by default, so the height is fixed at the size hint; setMode changes this for
    // wrapping labels.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The label is created without a parent, so it belongs to whatever layout or widget the caller
// adds it to.
TextLabel* TextLabel::wrapping(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new TextLabel(text, font);
    label->setMode(Mode::Wrap);
    label->setColor(color);
    return label;
}

// updateGeometry makes layouts ask for the size hints again; update schedules the repaint.
void TextLabel::changed()
{
    updateGeometry();
    update();
}

void TextLabel::setText(const QString& text)
{
    // Same text returns early: no relayout, no repaint and no NameChanged event.
    if (text == text_)
        return;
    text_ = text;
    changed();
    // The name-change event is built only while an assistive client is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TextLabel::setTextFont(const QFont& font)
{
    font_ = font;
    changed();
}

void TextLabel::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QColor TextLabel::color() const
{
    // The default QColor is invalid, so a label with no colour set follows the palette's window
    // text, palette changes included.
    return color_.isValid() ? color_ : palette().color(QPalette::WindowText);
}

void TextLabel::setMode(Mode mode)
{
    mode_ = mode;
    // A wrapping label gets a preferred vertical policy and height-for-width, so layouts ask
    // heightForWidth for its height; a single-line label keeps a fixed height.
    QSizePolicy policy(QSizePolicy::Preferred, mode == Mode::Wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(mode == Mode::Wrap);
    setSizePolicy(policy);
    changed();
}

void TextLabel::setMaxLines(int lines)
{
    maxLines_ = lines;
    changed();
}

void TextLabel::setMinimumScale(qreal scale)
{
    minimumScale_ = scale;
    changed();
}

void TextLabel::setAlignment(Qt::Alignment alignment)
{
    // Vertical bits are dropped: single-line text is always centred vertically by firstBaseline,
    // and paintEvent reads only AlignHCenter and AlignRight, treating anything else as left.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

qreal TextLabel::naturalWidth() const
{
    const QFontMetricsF metrics(font_);
    if (mode_ != Mode::Wrap)
        return metrics.horizontalAdvance(text_);
    qreal widest = 0;
    // The width of the widest source line without wrapping: "ab\ncdef" measures as "cdef".
    for (const QString& line : withLineSeparators(text_).split(QChar(QChar::LineSeparator)))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QFont TextLabel::fittedFont() const
{
    // Only single-line labels shrink; the result depends on the current width().
    if (mode_ != Mode::SingleLine)
        return font_;
    return shrunkToFit(font_, text_, width(), minimumScale_);
}

QFont TextLabel::shrunkToFit(const QFont& font, const QString& text, qreal width, qreal minimumScale)
{
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // The font comes back unchanged when the text already fits, when shrinking is off
    // (minimumScale 1 or more), or when the text has no width, which also avoids dividing by zero
    // below.
    if (natural <= width || minimumScale >= 1.0 || natural <= 0)
        return font;
    const auto scaled = [&font](qreal scale) {
        QFont shrunk = font;
        shrunk.setPointSizeF(font.pointSizeF() * scale);
        // Absolute letter spacing is scaled with the size so the letters keep their proportions.
        if (font.letterSpacingType() == QFont::AbsoluteSpacing)
            shrunk.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * scale);
        return shrunk;
    };
    // Text does not scale exactly linearly (hinting, rounding): narrow down until it fits.
    qreal scale = std::max(minimumScale, width / natural);
    QFont shrunk = scaled(scale);
    // At most four corrections, and none once the scale sits at the minimum; the result may still
    // be too wide, and shownText then elides it.
    for (int step = 0; step < 4 && scale > minimumScale; ++step) {
        const qreal shown = QFontMetricsF(shrunk).horizontalAdvance(text);
        if (shown <= width)
            break;
        // Scales by the remaining overshoot and takes a little more off so the next try lands
        // under the width: scale 0.75 measuring 152 at width 150 becomes 0.75 * 150 / 152 - 0.002,
        // about 0.738.
        scale = std::max(minimumScale, scale * width / shown - 0.002);
        shrunk = scaled(scale);
    }
    return shrunk;
}

void TextLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    update();
}

QString TextLabel::shownText() const
{
    const QFontMetricsF metrics(fittedFont());
    // Measured with the fitted font, so text that fits after shrinking is shown whole and only
    // text still too wide is elided.
    return metrics.horizontalAdvance(text_) > width() ? metrics.elidedText(text_, elideMode_, width()) : text_;
}

bool TextLabel::isElided() const
{
    // Always false for a wrapping label, even when maxLines cuts its text.
    return mode_ == Mode::SingleLine && QFontMetricsF(fittedFont()).horizontalAdvance(text_) > width();
}

qreal TextLabel::firstBaseline() const
{
    if (mode_ == Mode::Wrap)
        return QFontMetricsF(font_).ascent();
    const QFontMetricsF metrics(fittedFont());
    // Single-line text is centred vertically: height 20, line height 16 and ascent 12 put the
    // baseline at 2 + 12 = 14. A wrapping label starts its first line at y 0, so its baseline is
    // the ascent.
    return (height() - metrics.height()) / 2.0 + metrics.ascent();
}

qreal TextLabel::wrappedHeight(qreal width) const
{
    // Empty text still reserves one line's height.
    if (text_.isEmpty())
        return QFontMetricsF(font_).height();
    QTextLayout layout(withLineSeparators(text_), font_);
    return layOut(layout, width, maxLines_).height;
}

QSize TextLabel::sizeHint() const
{
    const qreal natural = naturalWidth();
    if (mode_ == Mode::Wrap)
        return {ceilToInt(natural), ceilToInt(wrappedHeight(natural + 1))};
    return {ceilToInt(natural), ceilToInt(QFontMetricsF(font_).height())};
}

QSize TextLabel::minimumSizeHint() const
{
    if (mode_ == Mode::Wrap)
        return {0, ceilToInt(QFontMetricsF(font_).height())};
    return {0, sizeHint().height()};
}

bool TextLabel::hasHeightForWidth() const
{
    return mode_ == Mode::Wrap;
}

int TextLabel::heightForWidth(int width) const
{
    if (mode_ != Mode::Wrap)
        return sizeHint().height();
    return ceilToInt(wrappedHeight(width));
}

void TextLabel::paintEvent(QPaintEvent*)
{
    // Empty text draws nothing, but the label keeps its size.
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color());
    if (mode_ == Mode::Wrap) {
        const QString laidOut = withLineSeparators(text_);
        QTextLayout layout(laidOut, font_);
        // The same layout call and line limit as wrappedHeight, so the lines drawn fill the height
        // the layout granted.
        const Lines lines = layOut(layout, width(), maxLines_);
        const QFontMetricsF metrics(font_);
        for (int i = 0; i < lines.lines.size(); ++i) {
            const QTextLine& line = lines.lines[i];
            const bool last = i == lines.lines.size() - 1;
            // Line offsets index the separator-replaced string, so the text of each line is taken
            // from laidOut, not from text_.
            QString part = laidOut.mid(line.textStart(), line.textLength());
            // The last kept line of a cut text gets "…" and is then elided to the width, so the
            // ellipsis stays visible even when that line was already full.
            if (last && lines.cut)
                part = metrics.elidedText(part.trimmed() + QStringLiteral("…"), Qt::ElideRight, width());
            // Trimming drops the space or separator at the break, so alignment uses the visible
            // width of the line.
            const qreal lineWidth = metrics.horizontalAdvance(part.trimmed());
            qreal x = 0;
            if (alignment_ & Qt::AlignHCenter)
                x = (width() - lineWidth) / 2.0;
            else if (alignment_ & Qt::AlignRight)
                x = width() - lineWidth;
            painter.setFont(font_);
            // Each line is drawn as a string at its own baseline (line top plus ascent), so the
            // trimmed or elided text is what appears.
            painter.drawText(QPointF(x, line.y() + line.ascent()), part.trimmed());
        }
        return;
    }
    const QFont font = fittedFont();
    const QFontMetricsF metrics(font);
    const QString shown = shownText();
    // Alignment uses the width of the text actually drawn, after shrinking and eliding.
    const qreal shownWidth = metrics.horizontalAdvance(shown);
    qreal x = 0;
    if (alignment_ & Qt::AlignHCenter)
        x = (width() - shownWidth) / 2.0;
    else if (alignment_ & Qt::AlignRight)
        x = width() - shownWidth;
    painter.setFont(font);
    painter.drawText(QPointF(x, firstBaseline()), shown);
}
