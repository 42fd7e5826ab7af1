/*
 * Holds its pages in a zero-margin, zero-spacing vertical layout and shows only the current one,
 * so the layout takes that page's size.
 */
#include "ui/design/PageStack.h"

#include <QBoxLayout>

PageStack::PageStack(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void PageStack::addPage(QWidget* page)
{
    pages_ << page;
    layout_->addWidget(page);
    // A page added before any setCurrent starts hidden.
    page->setVisible(page == current_);
}

void PageStack::setCurrent(QWidget* page)
{
    if (page == current_)
        return;
    // Hide first so the layout never holds two pages at once.
    if (current_)
        current_->hide();
    current_ = page;
    if (current_)
        current_->show();
    updateGeometry();
}
