#pragma once

#include <QBoxLayout>
#include <QMargins>

#include <initializer_list>

class QWidget;

// Small builders for the nested stacks the pages are described in, so a page's constructor reads
// like its layout table: a column or row with its spacing and padding, children added in order.
namespace Layout {

// Padding in the order the layouts are written down: top, leading, bottom, trailing.
constexpr QMargins padding(int top, int leading, int bottom, int trailing)
{
    return QMargins(leading, top, trailing, bottom);
}
constexpr QMargins padding(int all)
{
    return QMargins(all, all, all, all);
}

// The padding of a popover page between the header and the footer.
inline constexpr QMargins pagePadding = padding(16, 18, 6, 18);

// A vertical stack; leading-aligned children are the default of a box layout.
QVBoxLayout* column(int spacing, QMargins margins = {});
// A horizontal stack.
QHBoxLayout* row(int spacing, QMargins margins = {});
// The page's own column with the page padding (or the padding the page asks for).
QVBoxLayout* pageColumn(QWidget* page, int spacing, QMargins margins = pagePadding);
// The head of a page: its badge, 12 points apart from a column of the title and the texts under it
// (`textSpacing` apart) that takes the rest of the width. The badge sits at the top or centred.
QHBoxLayout* headRow(QWidget* badge, int textSpacing, std::initializer_list<QWidget*> texts,
                     Qt::Alignment badgeAlignment = Qt::AlignTop);

} // namespace Layout
