#include "shell/panels/KeyablePanel.h"

#include "platform/X11Windows.h"
#include "shell/panels/PanelView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

KeyablePanel::KeyablePanel(QWidget* content, QSize contentSize)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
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
        setPanelHints();
        show();
    }
    raise();
}

void KeyablePanel::orderOut()
{
    hide();
}

void KeyablePanel::setPanelHints()
{
    X11Windows::setFloatingPanelHints(*this);
    setAcceptsKeyboard(false);
}

void KeyablePanel::setAcceptsKeyboard(bool accepts)
{
    acceptsKeyboard_ = X11Windows::setAcceptsKeyboard(*this, accepts) && accepts;
}

void KeyablePanel::takeKeyboard()
{
    setAcceptsKeyboard(true);
    activateWindow();
    // A globally active window may set the focus itself; this does not wait for the window manager.
    X11Windows::takeKeyboard(*this);
}

bool KeyablePanel::event(QEvent* event)
{
    // Once the user works elsewhere, a click on the panel's buttons must not take the keyboard again.
    if (event->type() == QEvent::WindowDeactivate && acceptsKeyboard_)
        setAcceptsKeyboard(false);
    return QWidget::event(event);
}

bool KeyablePanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        if (qobject_cast<QLineEdit*>(widget)) {
            dragArmed_ = false;
            if (!isActiveWindow())
                takeKeyboard();
            return false;
        }
        dragArmed_ = true;
        pressAt_ = mouse->globalPosition().toPoint();
    } else if (type == QEvent::MouseMove && dragArmed_ && (mouse->buttons() & Qt::LeftButton)) {
        if ((mouse->globalPosition().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            dragArmed_ = false;
            if (windowHandle())
                windowHandle()->startSystemMove();
        }
    } else if (type == QEvent::MouseButtonRelease) {
        dragArmed_ = false;
    }
    return false;
}
