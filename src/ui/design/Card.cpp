/*
 * Rounded cards that take a caller-built box layout as their content. Card paints a fill and, for
 * the cream look, an amber outline whose opacity can be changed. ChecksCard is a tile card whose
 * vertical column holds Check rows, and setLines keeps those rows in step with a list of strings.
 */
#include "ui/design/Card.h"

#include "ui/design/Controls.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/Shapes.h"

#include <QBoxLayout>
#include <QPainter>

Card::Card(Look look, QBoxLayout* content, QMargins padding, QWidget* parent)
    : QWidget(parent)
    , look_(look)
{
    // The padding is set as the layout's margins, so the content sits inside the rounded area.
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
    // An invalid colour means no outline, and paintEvent tests isValid before stroking.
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

ChecksCard::ChecksCard(const QStringList& lines, QWidget* parent)
    : Card(Look::tile, Layout::column(7), Layout::padding(11, 14, 11, 14), parent)
    , column_(static_cast<QVBoxLayout*>(layout()))
{
    setLines(lines);
}

void ChecksCard::setLines(const QStringList& lines)
{
    // Surplus rows go first; deleting a widget also removes it from the column.
    while (rows_.size() > lines.size())
        delete rows_.takeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Existing rows are reused by index. Three rows given five lines re-text rows 0 to 2 and
        // append two. Five rows given two lines delete three and re-text two.
        if (i < rows_.size()) {
            rows_[i]->setText(lines[i]);
            continue;
        }
        rows_ << new Check(lines[i]);
        column_->addWidget(rows_.last());
    }
}

QStringList ChecksCard::lines() const
{
    QStringList shown;
    // Reading back from the labels returns what is actually shown.
    for (const Check* row : rows_)
        shown << row->label()->text();
    return shown;
}
