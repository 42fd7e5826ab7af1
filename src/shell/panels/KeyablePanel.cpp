#include "shell/panels/KeyablePanel.h"

#include "platform/Compositing.h"
#include "platform/ScreenPresses.h"
#include "platform/X11Windows.h"
#include "shell/panels/PanelView.h"
#include "ui/design/Shapes.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

// The property that marks a control whose drag moves its panel.
constexpr char kMovesPanel[] = "orvyMovesPanel";

} // namespace

KeyablePanel::KeyablePanel(QWidget* content, QSize contentSize, ScreenPresses& presses)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    , content_(content)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    fill->setSizeConstraint(QLayout::SetNoConstraint);
    fill->addWidget(content);
    resize(contentSize);
    move(0, 0);
    // Presses anywhere in the panel decide between a drag and the keyboard, whichever child gets them.
    qApp->installEventFilter(this);
    connect(&presses, &ScreenPresses::pressed, this, [this](QPoint at, quint32 time) {
        if (!frameGeometry().contains(at) && pressReturnsKeyboard())
            giveKeyboardBack(time);
    });
}

KeyablePanel::~KeyablePanel() = default;

void KeyablePanel::Remover::operator()(KeyablePanel* panel) const
{
    panel->orderOut();
    if (auto* view = qobject_cast<PanelView*>(panel->content()))
        view->stopSyncing();
    panel->deleteLater();
}

void KeyablePanel::orderFront()
{
    if (!isVisible()) {
        shapeToCard();
        show();
    }
    raise();
}

void KeyablePanel::orderOut()
{
    drag_.reset();
    giveKeyboardBack(); // while the panel is still mapped: once unmapped the keys would go nowhere
    hide();
}

void KeyablePanel::setMovesPanel(QWidget& control)
{
    control.setProperty(kMovesPanel, true);
}

bool KeyablePanel::movesPanel(QWidget* widget) const
{
    for (QWidget* at = widget; at && at != this; at = at->parentWidget()) {
        if (at->property(kMovesPanel).toBool())
            return true;
        if (qobject_cast<QAbstractButton*>(at) || qobject_cast<QAbstractSlider*>(at) || qobject_cast<QLineEdit*>(at))
            return false;
    }
    return true;
}

void KeyablePanel::takeKeyboard()
{
    // The X server's focus decides, not the toolkit's idea of the active window: that one can say "active"
    // while the keys still go to the window the user worked in.
    if (!X11Windows::hasKeyboard(*this))
        keyboardWasWith_ = X11Windows::takeKeyboard(*this);
}

bool KeyablePanel::pressReturnsKeyboard() const
{
    if (!keyboardWasWith_)
        return false;
    // Any other program's window is the window manager's to focus for the press; given back after the
    // window manager's focus of the same time, ours would win. The window that had the keyboard may be a
    // subwindow of the one pressed: their top levels are compared. Docks are never focused by a window
    // manager, so a press on one counts as a press on the bare desktop.
    const X11Windows::WindowUnderPointer under = X11Windows::windowUnderPointer();
    return under.client == XCB_WINDOW_NONE || under.dock || under.topLevel == X11Windows::topLevelOf(*keyboardWasWith_);
}

void KeyablePanel::giveKeyboardBack(quint32 time)
{
    // Given back with the press's time, after the check that the panel still has it: a window manager
    // that focused the window pressed has done so by then, or does so after us, and keeps it either way.
    if (const std::optional<quint32> to = std::exchange(keyboardWasWith_, std::nullopt))
        X11Windows::giveKeyboardBack(*this, *to, time);
}

void KeyablePanel::shapeToCard()
{
    // Without a compositor the transparent corners would show black.
    if (windowsNeedShape())
        setMask(QRegion(Shapes::roundedRect(QRectF(rect()), cornerRadius).toFillPolygon().toPolygon()));
    else
        clearMask();
}

void KeyablePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shapeToCard();
}

bool KeyablePanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::Hide) {
        // A text field hidden (the pill collapsed) takes no more keys.
        if (qobject_cast<QLineEdit*>(widget))
            giveKeyboardBack();
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        drag_.reset();
        if (qobject_cast<QLineEdit*>(widget))
            takeKeyboard();
        else if (movesPanel(widget))
            drag_ = Drag { at, pos(), widget };
        return false;
    }
    if (!drag_)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        const bool moved = drag_->moving;
        drag_.reset();
        return moved; // the end of a drag is no click
    }
    if (!(mouse->buttons() & Qt::LeftButton)) {
        drag_.reset();
        return false;
    }
    if (!drag_->moving) {
        if ((at - drag_->pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        drag_->moving = true;
        if (auto* button = qobject_cast<QAbstractButton*>(drag_->pressed.data()))
            button->setDown(false);
    }
    move(drag_->panelAt + at - drag_->pressAt);
    return true;
}
