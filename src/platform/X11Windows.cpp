#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// ICCCM WM_HINTS: the flag that says the input field is set, and the number of 32-bit fields.
constexpr uint32_t kInputHint = 1;
constexpr uint32_t kWmHintsFields = 9;

// The connection of windows Qt puts on X11. Qt's offscreen platform may hold an X connection too, but
// its windows are not there.
xcb_connection_t* windowConnection()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? X11Windows::connection() : nullptr;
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

void setFloatingPanelHints(QWidget& widget)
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

bool setAcceptsKeyboard(QWidget& widget, bool accepts)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11 || !widget.windowHandle())
        return false;
    const xcb_window_t window = xcb_window_t(widget.winId());
    std::array<uint32_t, kWmHintsFields> hints {};
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(x11,
                                                 xcb_get_property(x11, 0, window, XCB_ATOM_WM_HINTS,
                                                     XCB_ATOM_WM_HINTS, 0, kWmHintsFields),
                                                 nullptr),
        &std::free);
    if (reply && reply->format == 32) {
        const int fields = std::min<int>(xcb_get_property_value_length(reply.get()) / 4, kWmHintsFields);
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), size_t(fields) * 4);
    }
    hints[0] |= kInputHint;
    hints[1] = accepts ? 1 : 0;
    xcb_change_property(
        x11, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(), hints.data());
    xcb_flush(x11);
    return true;
}

void takeKeyboard(QWidget& widget)
{
    if (xcb_connection_t* x11 = windowConnection()) {
        xcb_set_input_focus(x11, XCB_INPUT_FOCUS_PARENT, xcb_window_t(widget.winId()), XCB_CURRENT_TIME);
        xcb_flush(x11);
    }
}

} // namespace X11Windows
