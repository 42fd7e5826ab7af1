/*
 * Builds QBoxLayouts with their spacing and margins already set. column and row return unparented
 * layouts for the caller to nest, while pageColumn installs its layout on the given page. headRow
 * combines a row with a column.
 */
#include "ui/design/Layout.h"

#include <QWidget>

namespace Layout {

namespace {

template <typename Box> Box* box(Box* layout, int spacing, QMargins margins)
{
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace

QVBoxLayout* column(int spacing, QMargins margins)
{
    return box(new QVBoxLayout, spacing, margins);
}

QHBoxLayout* row(int spacing, QMargins margins)
{
    return box(new QHBoxLayout, spacing, margins);
}

QVBoxLayout* pageColumn(QWidget* page, int spacing, QMargins margins)
{
    return box(new QVBoxLayout(page), spacing, margins);
}

QHBoxLayout* headRow(QWidget* badge, int textSpacing, std::initializer_list<QWidget*> texts,
                     Qt::Alignment badgeAlignment)
{
    auto* head = row(12);
    // The badge is placed with its own alignment and takes no stretch.
    head->addWidget(badge, 0, badgeAlignment);
    auto* textColumn = column(textSpacing);
    for (QWidget* text : texts)
        textColumn->addWidget(text);
    // A stretch of 1 gives the text column all the width the badge does not use.
    head->addLayout(textColumn, 1);
    return head;
}

} // namespace Layout
