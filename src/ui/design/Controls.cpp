/*
 * Small display widgets of the design system: captions, an error line, check lines, stats, a
 * status pill and the information tile. Most are a layout of TextLabels over a background that the
 * widget paints itself. Tile keeps the bar value and the warn flag, and its nested Track reads
 * them through a Tile pointer when it paints. For that reason setBar and setWarn store the new
 * state and then repaint the track.
 */
#include "ui/design/Controls.h"

#include "ui/design/Backgrounds.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kRadius = 12;

} // namespace

FieldLabel::FieldLabel(const QString& text, QWidget* parent)
    : TextLabel(text, OrvyFonts::system(11.5, QFont::DemiBold), parent)
{
    setColor(Orvy::tileLabel);
}

ErrorLine::ErrorLine(QWidget* parent)
    : TextLabel({}, OrvyFonts::system(12), parent)
{
    setMode(Mode::Wrap);
    setColor(Orvy::shade::errorRed);
    // The line starts hidden, and only setMessage shows it.
    hide();
}

void ErrorLine::setMessage(const std::optional<QString>& message)
{
    // With no message the text is cleared and the line hidden. An empty string is still a value,
    // so it shows an empty line.
    setText(message.value_or(QString()));
    setVisible(message.has_value());
}

Check::Check(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(new TextLabel(text, OrvyFonts::system(12.5)))
{
    text_->setMode(TextLabel::Mode::Wrap);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(new SymbolIcon(QStringLiteral("checkmark"), 12, Orvy::teal), 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

void Check::setText(const QString& text)
{
    text_->setText(text);
}

Stat::Stat(const QString& label, const QString& value, bool mono, QWidget* parent)
    : QWidget(parent)
    , label_(new TextLabel(label.toUpper(), OrvyFonts::tracked(OrvyFonts::system(10, QFont::DemiBold), 0.5)))
    , value_(new TextLabel(value, mono ? OrvyFonts::mono(17, QFont::Bold) : OrvyFonts::system(14, QFont::Bold)))
{
    label_->setColor(Orvy::tileLabel);
    value_->setMinimumScale(0.7);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    column->addWidget(label_);
    column->addWidget(value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Stat::setLabel(const QString& label)
{
    label_->setText(label.toUpper());
}

void Stat::setValue(const QString& value)
{
    value_->setText(value);
}

QSize Stat::sizeHint() const
{
    // The width is only the layout's side margins, so Expanding neighbours share the row evenly.
    // The height comes from the layout.
    return {2 * 12, QWidget::sizeHint().height()};
}

void Stat::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Shapes::fillRounded(painter, rect(), kRadius, Orvy::tile);
}

QColor Pill::dot(Level level)
{
    switch (level) {
    case Level::good: return Orvy::dotGood;
    case Level::warn: return Orvy::dotWarn;
    // Bad leaves the switch, so the return after it also covers any value outside the enum.
    case Level::bad: break;
    }
    return Orvy::dotBad;
}

QColor Pill::ink(Level level)
{
    switch (level) {
    case Level::good: return Orvy::shade::pillInkGood;
    case Level::warn: return Orvy::shade::pillInkWarn;
    case Level::bad: break;
    }
    return Orvy::shade::pillInkBad;
}

namespace {

constexpr qreal kPillDot = 7, kPillSpacing = 6, kPillPadX = 11, kPillPadY = 5;

QFont pillFont()
{
    return OrvyFonts::system(13, QFont::DemiBold);
}

} // namespace

Pill::Pill(const QString& text, Level level, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , level_(level)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void Pill::setLevel(Level level)
{
    level_ = level;
    update();
}

QSize Pill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    // The width is both paddings, the dot, the gap and the text: 22 + 7 + 6 + 40 = 75 for text 40
    // wide.
    const qreal width = kPillPadX * 2 + kPillDot + kPillSpacing + metrics.horizontalAdvance(text_);
    // The taller of the dot and the text line, plus padding: 10 + max(7, 17) = 27.
    const qreal height = kPillPadY * 2 + std::max(kPillDot, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::capsule(rect()), Orvy::withOpacity(Qt::white, 0.08));
    const QFontMetricsF metrics(pillFont());
    const qreal middle = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot(level_));
    // The dot is centred on the middle: with a height of 27, its top is 13.5 − 3.5 = 10.
    painter.drawEllipse(QRectF(kPillPadX, middle - kPillDot / 2, kPillDot, kPillDot));
    painter.setFont(pillFont());
    painter.setPen(ink(level_));
    // The text's line box is centred on the same middle, then dropped by the ascent to the
    // baseline.
    painter.drawText(QPointF(kPillPadX + kPillDot + kPillSpacing, middle - metrics.height() / 2 + metrics.ascent()),
                     text_);
}

// The bar under a tile: 4 points of space, then a 5-point track with its fill.
class Tile::Track : public QWidget {
public:
    explicit Track(Tile* tile)
        : tile_(tile)
    {
        // The height of 9 is the 4-point gap plus the 5-point track that trackRect places below
        // it.
        setFixedHeight(9);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QRectF trackRect() const { return QRectF(0, 4, width(), 5); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Shapes::fillRounded(painter, trackRect(), 3, Orvy::barTrack);
        // The fill rect comes from the Tile and is empty without a bar. It is amber while the tile
        // warns and teal otherwise.
        Shapes::fillRounded(painter, tile_->barFillRect(), 3, tile_->warn_ ? Orvy::ctaAmber : Orvy::teal);
    }

private:
    Tile* tile_;
};

Tile::Tile(const QString& label, const QString& value, std::optional<QString> detail, QColor detailColor,
           std::optional<double> bar, bool warn, QWidget* parent)
    : QWidget(parent)
    , caption_(new TextLabel({}, OrvyFonts::tracked(OrvyFonts::system(10.5, QFont::DemiBold), 1.26)))
    , value_(new TextLabel({}, OrvyFonts::system(15.5, QFont::DemiBold)))
    , detail_(new TextLabel({}, OrvyFonts::system(12.5)))
    , track_(new Track(this))
    , warn_(warn)
{
    caption_->setColor(Orvy::tileLabel);
    value_->setMode(TextLabel::Mode::Wrap);
    detail_->setMode(TextLabel::Mode::Wrap);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    column->addWidget(caption_);
    column->addWidget(value_);
    column->addWidget(detail_);
    column->addWidget(track_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The labels start empty and the setters fill them, so building and later updates go through
    // the same code.
    setLabel(label);
    setValue(value);
    setDetail(std::move(detail), detailColor);
    setBar(bar);
    setWarn(warn);
}

void Tile::setLabel(const QString& label)
{
    caption_->setText(label.toUpper());
}

void Tile::setValue(const QString& value)
{
    value_->setText(value);
}

void Tile::setDetail(std::optional<QString> detail, QColor color)
{
    // An empty detail is treated like none and hides the line.
    const bool shown = detail.has_value() && !detail->isEmpty();
    detail_->setText(shown ? *detail : QString());
    detail_->setColor(color);
    detail_->setVisible(shown);
}

void Tile::setBar(std::optional<double> bar)
{
    bar_ = bar;
    // A hidden track takes no space in the column, so a tile without a bar is shorter.
    track_->setVisible(bar.has_value());
    track_->update();
}

void Tile::setWarn(bool warn)
{
    warn_ = warn;
    // The warn flag recolours the value as well as the bar fill.
    value_->setColor(warn ? Orvy::ctaAmberText : Orvy::cardText);
    track_->update();
}

QSize Tile::sizeHint() const
{
    return {2 * 12, QWidget::sizeHint().height()};
}

QWidget* Tile::barTrack() const
{
    return track_;
}

qreal Tile::barFillWidth(qreal trackWidth, double bar)
{
    // NaN counts as 0, and other values are clamped to 0 to 1. On a 200-point track, 0.3 gives 60,
    // 0.01 gives 2 raised to 4, and 1.5 gives 200.
    const double fraction = std::isnan(bar) ? 0.0 : std::clamp(bar, 0.0, 1.0);
    return std::max(trackWidth * fraction, 4.0);
}

QRectF Tile::barFillRect() const
{
    if (!bar_)
        return {};
    const QRectF track = track_->trackRect();
    // The fill shares the track's left edge, top and height, and only its width follows the bar.
    return QRectF(track.left(), track.top(), barFillWidth(track.width(), *bar_), track.height());
}

void Tile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipping keeps the glow background inside the rounded corners.
    painter.setClipPath(Shapes::roundedRect(rect(), kRadius));
    TileGlowBackground::paint(painter, rect());
}
