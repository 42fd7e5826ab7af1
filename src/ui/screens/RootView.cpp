#include "ui/screens/RootView.h"

#include "model/SupportModel.h"
#include "ui/design/Orvy.h"
#include "ui/design/PageStack.h"
#include "ui/screens/Footer.h"
#include "ui/screens/Header.h"
#include "ui/screens/ModelPage.h"
#include "ui/screens/Pages.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMetaObject>

RootView::RootView(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , header_(new Header(context))
    , stack_(new PageStack)
    , footer_(new Footer(context))
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Orvy::cardText);
    setPalette(colours);
    setAutoFillBackground(true);
    setFixedWidth(Orvy::width);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(stack_);
    column->addWidget(footer_);
    for (Screen screen : allScreens) {
        ModelPage* page = makePage(screen, context);
        pages_[screen] = page;
        stack_->addPage(page);
    }

    // The model tells us before each change; one redraw after the changes of this turn.
    changes_ = context.model.onWillChange([this] {
        if (syncQueued_)
            return;
        syncQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    });
    sync();
}

QWidget* RootView::currentPage() const
{
    return stack_->current();
}

void RootView::sync()
{
    syncQueued_ = false;
    ModelPage* shown = pages_.at(context_.model.screen.get());
    if (QWidget* before = stack_->current(); before != shown) {
        QWidget* focused = window()->focusWidget();
        const bool focusOnPage = before && focused && (focused == before || before->isAncestorOf(focused));
        stack_->setCurrent(shown);
        // A focus given to the view rests on its page, on no control; so does the focus of a page that goes,
        // which the toolkit would otherwise hand to the next control in line (the footer's link).
        setFocusProxy(shown);
        if (focusOnPage)
            shown->setFocus(Qt::OtherFocusReason);
    }
    header_->sync();
    shown->sync();
    announcePreferredSize();
}

bool RootView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The page and those of its widgets with layouts of their own (cards, rows) take in a change of their
    // content (a page just shown, a text that wraps anew) only when they lay themselves out, on a later turn
    // of the loop, and each then asks this view's layout again: the height sync() read may be stale until then.
    if (event->type() == QEvent::LayoutRequest)
        announcePreferredSize();
    return handled;
}

void RootView::announcePreferredSize()
{
    const QSize preferred = sizeHint();
    if (preferred == lastPreferred_)
        return;
    lastPreferred_ = preferred;
    updateGeometry();
    if (isWindow())
        resize(preferred);
    emit preferredSizeChanged(preferred);
}

QSize RootView::sizeHint() const
{
    QLayout* column = layout();
    return {Orvy::width, column->hasHeightForWidth() ? column->heightForWidth(Orvy::width) : column->sizeHint().height()};
}
