/*
 * Builds the floating panel window around its content and watches mouse presses through one
 * application-wide event filter. For a left press inside the window, the filter lends the keyboard
 * if the target is a text field. Otherwise it arms a drag if the target may move the panel, and in
 * every other case it lets the press through. An armed drag moves the window once the pointer
 * passes the start-drag distance and swallows its release. The keyboard is given back on orderOut
 * and when a text field inside the window is hidden.
 */
#include "shell/panels/KeyablePanel.h"

#include "platform/BorrowedKeyboard.h"
#include "platform/Compositing.h"
#include "shell/panels/PanelView.h"
#include "ui/design/Shapes.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>


namespace {

// The property that marks a control whose drag moves its panel.
constexpr char kMovesPanel[] = "orvyMovesPanel";

} // namespace

KeyablePanel::KeyablePanel(QWidget* content, QSize contentSize, ScreenPresses& presses)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    , content_(content)
    , keyboard_(new BorrowedKeyboard(*this, presses))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel is never deleted by closing; its lifetime is left to Remover's deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    // No size constraint from the layout, so the content's minimum does not override the geometry
    // the controllers set.
    fill->setSizeConstraint(QLayout::SetNoConstraint);
    fill->addWidget(content);
    resize(contentSize);
    move(0, 0);
    // Presses anywhere in the panel decide between a drag and the keyboard, whichever child gets them.
    qApp->installEventFilter(this);
}

KeyablePanel::~KeyablePanel() = default;

void KeyablePanel::Remover::operator()(KeyablePanel* panel) const
{
    // Hides first, so the keyboard is given back while the window is still mapped, then stops the
    // view's syncing so no sync reaches a dying panel.
    panel->orderOut();
    if (auto* view = qobject_cast<PanelView*>(panel->content()))
        view->stopSyncing();
    panel->deleteLater();
}

void KeyablePanel::orderFront()
{
    if (!isVisible()) {
        // Shaped before the first show so it never appears with square corners; raise runs on
        // every call, shown or not.
        shapeToCard();
        show();
    }
    raise();
}

void KeyablePanel::orderOut()
{
    drag_.reset();
    keyboard_->giveBack(); // while the panel is still mapped: once unmapped the keys would go nowhere
    hide();
}

void KeyablePanel::setMovesPanel(QWidget& control)
{
    control.setProperty(kMovesPanel, true);
}

bool KeyablePanel::movesPanel(QWidget* widget) const
{
    // Walks from the pressed widget up towards the panel, and the first mark or control found
    // decides. A label inside a marked button returns true, an unmarked button returns false, and
    // plain background reaches the panel and returns true.
    for (QWidget* at = widget; at && at != this; at = at->parentWidget()) {
        if (at->property(kMovesPanel).toBool())
            return true;
        if (qobject_cast<QAbstractButton*>(at) || qobject_cast<QAbstractSlider*>(at) || qobject_cast<QLineEdit*>(at))
            return false;
    }
    return true;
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
    // The mask depends on the size, so it is rebuilt on every resize.
    shapeToCard();
}

bool KeyablePanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter is installed on the whole application, so events of widgets in other windows are
    // ignored here.
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::Hide) {
        // A text field hidden (the pill collapsed) takes no more keys.
        if (qobject_cast<QLineEdit*>(widget))
            keyboard_->giveBack();
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Each left press starts with no drag; a press in a text field takes the keyboard and
        // never drags.
        drag_.reset();
        if (qobject_cast<QLineEdit*>(widget))
            keyboard_->take();
        else if (movesPanel(widget))
            drag_ = Drag { at, pos(), widget };
        // The press itself always passes through, so buttons still see it.
        return false;
    }
    if (!drag_)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        const bool moved = drag_->moving;
        drag_.reset();
        // Returning true after movement swallows the release, so a dragged button is not clicked.
        return moved; // the end of a drag is no click
    }
    // If the button is no longer held, the release was missed and the drag ends.
    if (!(mouse->buttons() & Qt::LeftButton)) {
        drag_.reset();
        return false;
    }
    if (!drag_->moving) {
        if ((at - drag_->pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        drag_->moving = true;
        // The pressed button is released visually once the drag starts, so it neither looks
        // pressed nor clicks.
        if (auto* button = qobject_cast<QAbstractButton*>(drag_->pressed.data()))
            button->setDown(false);
    }
    // Example: press at (100,50) with the panel at (300,0); once moving, a pointer at (130,60)
    // puts the panel at (330,10).
    move(drag_->panelAt + at - drag_->pressAt);
    return true;
}
