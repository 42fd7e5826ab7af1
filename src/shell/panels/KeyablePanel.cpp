#include "shell/panels/KeyablePanel.h"

#include "shell/panels/PanelView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstring>

namespace {

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// ICCCM WM_HINTS: the flag that says the input field is set, and the number of 32-bit fields.
constexpr uint32_t kInputHint = 1;
constexpr uint32_t kWmHintsFields = 9;

} // namespace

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
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const xcb_window_t window = xcb_window_t(winId());
    // Read when the window is mapped: it stays on every desktop, above normal windows, out of the taskbar
    // and the pager. The toolkit adds its own states to these.
    const std::array<xcb_atom_t, 4> states { atom(connection, "_NET_WM_STATE_STICKY"),
        atom(connection, "_NET_WM_STATE_ABOVE"), atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        atom(connection, "_NET_WM_STATE_SKIP_PAGER") };
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM,
        32, states.size(), states.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_DESKTOP"),
        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    setAcceptsKeyboard(false);
}

void KeyablePanel::setAcceptsKeyboard(bool accepts)
{
    acceptsKeyboard_ = false;
    xcb_connection_t* connection = x11Connection();
    if (!connection || !windowHandle())
        return;
    const xcb_window_t window = xcb_window_t(winId());
    std::array<uint32_t, kWmHintsFields> hints {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWmHintsFields), nullptr);
    if (reply && reply->format == 32) {
        const int fields = std::min<int>(xcb_get_property_value_length(reply) / 4, kWmHintsFields);
        std::memcpy(hints.data(), xcb_get_property_value(reply), size_t(fields) * 4);
    }
    std::free(reply);
    hints[0] |= kInputHint;
    hints[1] = accepts ? 1 : 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
        hints.size(), hints.data());
    xcb_flush(connection);
    acceptsKeyboard_ = accepts;
}

void KeyablePanel::takeKeyboard()
{
    setAcceptsKeyboard(true);
    activateWindow();
    // A globally active window may set the focus itself; this does not wait for the window manager.
    if (xcb_connection_t* connection = x11Connection()) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(winId()), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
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
