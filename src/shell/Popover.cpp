#include "shell/Popover.h"

#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

Popover::Popover(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , content_(content)
{
    setObjectName(QStringLiteral("OrvyPopover"));
    setWindowTitle(QStringLiteral("Orvy Help"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addWidget(content_);
}

QSize Popover::fittingSize()
{
    if (content_->layout())
        content_->layout()->activate();
    return content_->sizeHint();
}

void Popover::setContentSize(QSize size)
{
    if (size == this->size())
        return;
    // Its size is the content's alone: a window manager that sizes windows by their hints (fluxbox under
    // the toolkit's scaling, which asks for a negative base size) has nothing else to choose.
    setFixedSize(size);
    if (isVisible())
        place();
}

void Popover::showAt(const std::optional<QRect>& anchor)
{
    anchor_ = anchor;
    place();
    if (!isVisible())
        X11Windows::setFloatingWindowHints(*this); // read by the window manager when the window is mapped
    // Minimised by a window manager: the toolkit still counts the window as shown, so showing it would not
    // map it again, and its activation would wait for a map that never comes.
    if (isMinimized())
        X11Windows::restoreMinimised(*this);
    show();
    raise();
    activateWindow();
}

void Popover::performClose()
{
    hide();
}

bool Popover::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        activeSinceShown_ = false;
    else if (event->type() == QEvent::WindowActivate)
        activeSinceShown_ = true;
    return QWidget::event(event);
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    // A key reaches the window only when the widget with the focus and its parents left it.
    if (event->matches(QKeySequence::Cancel) && behavior_ == Behavior::transient) {
        performClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QRect Popover::placement(QSize size, const std::optional<QRect>& anchor, const QRect& screen)
{
    QRect frame(QPoint(0, 0), size);
    if (!anchor) {
        frame.moveTopRight(QPoint(screen.right() - gap, screen.top() + gap));
    } else {
        // The anchor is an icon on a panel, or the pointer on one: the nearest edge of the usable area is
        // the panel's (the usable area leaves out a panel that reserves its room, so the anchor then lies
        // beyond that edge). Ties, as for an icon in a corner, go to the top and bottom, where most panels are.
        const QPoint middle(anchor->left() + anchor->width() / 2, anchor->top() + anchor->height() / 2);
        const int toTop = anchor->top() - screen.top(), toBottom = screen.bottom() - anchor->bottom();
        const int toLeft = anchor->left() - screen.left(), toRight = screen.right() - anchor->right();
        if (std::min(toTop, toBottom) <= std::min(toLeft, toRight)) {
            frame.moveLeft(middle.x() - size.width() / 2);
            if (toTop <= toBottom)
                frame.moveTop(anchor->bottom() + 1 + gap);
            else
                frame.moveBottom(anchor->top() - 1 - gap);
        } else {
            frame.moveTop(middle.y() - size.height() / 2);
            if (toLeft <= toRight)
                frame.moveLeft(anchor->right() + 1 + gap);
            else
                frame.moveRight(anchor->left() - 1 - gap);
        }
    }
    // Kept on the screen; a popover taller than the screen shows its top.
    frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    frame.moveTop(std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return frame;
}

void Popover::place()
{
    QScreen* screen = anchor_ ? QGuiApplication::screenAt(anchor_->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The work area leaves out the panels, the tray's own panel among them.
    const QRect area = screen->availableGeometry().isEmpty() ? screen->geometry() : screen->availableGeometry();
    move(placement(size(), anchor_, area).topLeft());
}
