#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The connection of windows Qt puts on X11. Qt's offscreen platform may hold an X connection too, but
// its windows are not there.
xcb_connection_t* windowConnection()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? X11Windows::connection() : nullptr;
}

xcb_window_t inputFocus(xcb_connection_t* x11)
{
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x11, xcb_get_input_focus(x11), nullptr), &std::free);
    return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

namespace X11Windows {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t selectionOwner(xcb_connection_t* connection, const QByteArray& name)
{
    const xcb_atom_t selection = atom(connection, name);
    if (selection == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}

void setFloatingWindowHints(QWidget& widget)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return;
    const xcb_window_t window = xcb_window_t(widget.winId());
    // The toolkit adds its own states to these.
    const std::array<xcb_atom_t, 4> states { atom(x11, "_NET_WM_STATE_STICKY"), atom(x11, "_NET_WM_STATE_ABOVE"),
        atom(x11, "_NET_WM_STATE_SKIP_TASKBAR"), atom(x11, "_NET_WM_STATE_SKIP_PAGER") };
    xcb_change_property(x11, XCB_PROP_MODE_REPLACE, window, atom(x11, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
        states.size(), states.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(
        x11, XCB_PROP_MODE_REPLACE, window, atom(x11, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
}

void restoreMinimised(QWidget& widget)
{
    if (xcb_connection_t* x11 = windowConnection()) {
        xcb_map_window(x11, xcb_window_t(widget.winId()));
        xcb_flush(x11);
    }
}

bool hasKeyboard(QWidget& widget)
{
    xcb_connection_t* x11 = windowConnection();
    return x11 && widget.windowHandle() && inputFocus(x11) == xcb_window_t(widget.winId());
}

xcb_window_t takeKeyboard(QWidget& widget)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return XCB_WINDOW_NONE;
    const xcb_window_t had = inputFocus(x11);
    xcb_set_input_focus(x11, XCB_INPUT_FOCUS_PARENT, xcb_window_t(widget.winId()), XCB_CURRENT_TIME);
    xcb_flush(x11);
    return had;
}

void giveKeyboardBack(QWidget& widget, xcb_window_t to, xcb_timestamp_t time)
{
    if (!hasKeyboard(widget))
        return;
    xcb_connection_t* x11 = windowConnection();
    // Checked: a window gone or unmapped since is an answer here, not an error for the toolkit to report.
    auto focus = [&](xcb_window_t window) {
        xcb_generic_error_t* error
            = xcb_request_check(x11, xcb_set_input_focus_checked(x11, XCB_INPUT_FOCUS_POINTER_ROOT, window, time));
        std::free(error);
        return !error;
    };
    constexpr xcb_window_t pointerRoot = 1; // the focus that follows the pointer
    if (!focus(to))
        focus(pointerRoot);
}

} // namespace X11Windows
