#include "shell/Popover.h"

#include "platform/BorrowedKeyboard.h"
#include "platform/ScreenPresses.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

Popover::Popover(QWidget* content, ScreenPresses& presses)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , content_(content)
    , keyboard_(new BorrowedKeyboard(*this, presses))
{
    setObjectName(QStringLiteral("OrvyPopover"));
    setWindowTitle(QStringLiteral("Orvy Help"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addWidget(content_);
    keyboard_->countOurWindowsAsInside();
    // Seen before the window manager's focus that the press brings: the keyboard it hands over then is the
    // user's to keep, and goes back to the window that has it now when the popover closes.
    connect(&presses, &ScreenPresses::pressed, this, [this](QPoint at) {
        if (!isShown() || !frameGeometry().contains(at) || QGuiApplication::topLevelAt(at) != windowHandle())
            return;
        if (std::exchange(userTurnedTo_, true))
            return;
        // The user turns to it: no control is armed for their next key, whichever one had the focus before. A
        // control that takes the focus on a click (a text field) takes it from this press, which the toolkit
        // hands on after this.
        restFocus();
        // It refused the focus until now, so the window manager may not give it for this press.
        if (!std::exchange(keepsKeyboard_, true))
            setTakesKeyboard(true);
        keyboard_->take();
    });
    qApp->installEventFilter(this);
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

void Popover::showAt(const std::optional<Anchor>& anchor, ShownBy by)
{
    const bool byUser = by == ShownBy::user;
    // One the user is typing in keeps the keyboard whatever the agent shows in it: its window's hints stay as
    // they are (fluxbox takes the keyboard from a focused window whose input hint goes off).
    const bool inUse = isShown() && X11Windows::hasKeyboard(*this);
    userTurnedTo_ = byUser;
    anchor_ = anchor;
    place();
    if (!isShown())
        mayMoveBack_ = true; // about to be mapped
    const bool mapping = !isVisible();
    if (mapping) {
        X11Windows::setFloatingWindowHints(*this); // read by the window manager when the window is mapped
        leftAlone_ = X11Windows::floatingWindowsLeftAlone();
        restFocus();
    }
    keyboard_->noteOwner();
    const bool keeps = byUser || inUse;
    if (mapping || keeps != keepsKeyboard_)
        setTakesKeyboard(keeps);
    keepsKeyboard_ = keeps;
    // Minimised by a window manager: the toolkit still counts the window as shown, so showing it would not
    // map it again, and its activation would wait for a map that never comes.
    if (isMinimized())
        X11Windows::restoreMinimised(*this);
    show();
    if (mapping)
        X11Windows::keepFloatingStates(*this);
    raise();
    if (byUser)
        activateWindow();
    keyboardAsked_ = leftAlone_ && byUser;
    takeAskedKeyboard();
}

void Popover::setTakesKeyboard(bool takes)
{
    setAttribute(Qt::WA_ShowWithoutActivating, !takes);
    winId();
    // The toolkit reads its window's copy when it maps the window: without activation the window manager is
    // told the user has not touched it yet (a user time of 0). Not every window manager heeds that: icewm
    // and fluxbox heed a window that takes no input instead, and awesome one that asks for no offer of the
    // keyboard either; others offer it the keyboard, which the popover declines.
    windowHandle()->setProperty("_q_showWithoutActivating", !takes);
    keyboard_->setWindowManagerMayFocus(takes);
}

void Popover::restFocus()
{
    content_->setFocus(Qt::OtherFocusReason);
}

void Popover::takeAskedKeyboard()
{
    if (keyboardAsked_ && windowHandle() && windowHandle()->isExposed()) {
        keyboardAsked_ = false;
        keyboard_->take();
    }
}

void Popover::performClose()
{
    keyboardAsked_ = false;
    keyboard_->release(); // while it is still mapped
    hide();
}

bool Popover::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        activeSinceShown_ = false;
    } else if (event->type() == QEvent::WindowActivate) {
        // A keyboard the user did not give it goes back at once, and its loss is not the user turning away.
        if (keepsKeyboard_)
            activeSinceShown_ = true;
        else
            keyboard_->giveBack();
    }
    return QWidget::event(event);
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched == windowHandle())
        takeAskedKeyboard();
    if (userTurnedTo_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->window() == this;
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

namespace {

enum class Edge { top, bottom, left, right };

bool isTopOrBottom(Edge edge)
{
    return edge == Edge::top || edge == Edge::bottom;
}

// How far `rect` lies inside each edge of `area`; negative beyond it.
struct Insets {
    int top, bottom, left, right;
};

Insets insets(const QRect& rect, const QRect& area)
{
    return { rect.top() - area.top(), area.bottom() - rect.bottom(), rect.left() - area.left(),
        area.right() - rect.right() };
}

// The edge of the usable area that `rect` reaches beyond, if any (the top or bottom one first).
std::optional<Edge> edgeBeyond(const QRect& rect, const QRect& area)
{
    const Insets in = insets(rect, area);
    if (std::min(in.top, in.bottom) < 0)
        return in.top <= in.bottom ? Edge::top : Edge::bottom;
    if (std::min(in.left, in.right) < 0)
        return in.left <= in.right ? Edge::left : Edge::right;
    return std::nullopt;
}

// The edge `rect`, a panel or an icon on one, lies along: a panel twice as long as it is thick along its
// length (a side panel reaches the top and bottom corners); anything else along the nearest edge, and in a
// corner, no further from either edge than its own size, along the top or bottom one.
Edge edgeAlong(const QRect& rect, const QRect& area)
{
    const Insets in = insets(rect, area);
    const Edge topOrBottom = in.top <= in.bottom ? Edge::top : Edge::bottom;
    const Edge side = in.left <= in.right ? Edge::left : Edge::right;
    if (rect.height() >= 2 * rect.width())
        return side;
    if (rect.width() >= 2 * rect.height())
        return topOrBottom;
    const int toTopOrBottom = std::min(in.top, in.bottom), toSide = std::min(in.left, in.right);
    const bool corner = toTopOrBottom < rect.height() && toSide < rect.width();
    return corner || toTopOrBottom <= toSide ? topOrBottom : side;
}

} // namespace

QRect Popover::placement(QSize size, const std::optional<Anchor>& anchor, const QRect& screen)
{
    QRect frame(QPoint(0, 0), size);
    if (!anchor) {
        frame.moveTopRight(QPoint(screen.right() - gap, screen.top() + gap));
    } else {
        // A panel is the anchor's only where the anchor is on it (a click's panel outlives an icon that moved).
        const QRect& at = anchor->place;
        const std::optional<QRect> panel
            = anchor->panel && anchor->panel->contains(at.center()) ? anchor->panel : std::nullopt;
        const Edge edge = edgeBeyond(at, screen).value_or(edgeAlong(panel ? *panel : at, screen));
        // Beside the panel's whole thickness, so that it covers none of the panel.
        QRect beside = at;
        if (panel && isTopOrBottom(edge)) {
            beside.setTop(std::min(at.top(), panel->top()));
            beside.setBottom(std::max(at.bottom(), panel->bottom()));
        } else if (panel) {
            beside.setLeft(std::min(at.left(), panel->left()));
            beside.setRight(std::max(at.right(), panel->right()));
        }
        const QPoint middle(at.left() + at.width() / 2, at.top() + at.height() / 2);
        if (isTopOrBottom(edge))
            frame.moveLeft(middle.x() - size.width() / 2);
        else
            frame.moveTop(middle.y() - size.height() / 2);
        switch (edge) {
        case Edge::top:
            frame.moveTop(beside.bottom() + 1 + gap);
            break;
        case Edge::bottom:
            frame.moveBottom(beside.top() - 1 - gap);
            break;
        case Edge::left:
            frame.moveLeft(beside.right() + 1 + gap);
            break;
        case Edge::right:
            frame.moveRight(beside.left() - 1 - gap);
            break;
        }
    }
    // Kept on the screen; a popover taller than the screen shows its top.
    frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    frame.moveTop(std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return frame;
}

void Popover::place()
{
    QScreen* screen = anchor_ ? QGuiApplication::screenAt(anchor_->place.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The usable area leaves out the panels, the tray's own panel among them. The window itself goes there,
    // whatever frame a window manager puts round it (awesome's border), and so the toolkit asks the window
    // manager to keep the window's own corner (static gravity); its idea of the frame lags behind anyway
    // (fluxbox frames a new window with a title it then takes away).
    const QRect area = X11Windows::usableArea(*screen);
    placed_ = placement(size(), anchor_, area).topLeft();
    setGeometry(QRect(placed_, size()));
}

void Popover::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moved by the window manager once mapped: awesome's rules place new windows themselves, and i3 puts
    // its border and title where the window asked to be. Moved back once a showing, not to fight one that
    // insists. Before it is mapped the window passes through places it is never shown at (openbox frames it
    // at the screen's corner first).
    if (windowHandle() && windowHandle()->isExposed() && geometry().topLeft() != placed_
        && std::exchange(mayMoveBack_, false))
        setGeometry(QRect(placed_, size()));
}
