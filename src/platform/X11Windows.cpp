#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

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

ReplyPtr<xcb_get_property_reply_t> property(xcb_connection_t* x11, xcb_window_t window, xcb_atom_t name, uint32_t length)
{
    return { xcb_get_property_reply(x11, xcb_get_property(x11, 0, window, name, XCB_ATOM_ANY, 0, length), nullptr),
        &std::free };
}

std::vector<xcb_window_t> children(xcb_connection_t* x11, xcb_window_t window)
{
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x11, xcb_query_tree(x11, window), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return { first, first + xcb_query_tree_children_length(tree.get()) };
}

// The window with WM_STATE at or below `window`, breadth first: window managers put the client's window
// one or two levels down in their frame.
xcb_window_t clientIn(xcb_connection_t* x11, xcb_window_t window, xcb_atom_t wmState)
{
    std::vector<xcb_window_t> level { window };
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t candidate : level) {
            const auto state = property(x11, candidate, wmState, 1);
            if (state && state->type != XCB_ATOM_NONE)
                return candidate;
            const auto below = children(x11, candidate);
            next.insert(next.end(), below.begin(), below.end());
        }
        level = std::move(next);
    }
    return XCB_WINDOW_NONE;
}

bool isDock(xcb_connection_t* x11, xcb_window_t window)
{
    const auto types = property(x11, window, X11Windows::atom(x11, "_NET_WM_WINDOW_TYPE"), 32);
    if (!types || types->format != 32 || types->type != XCB_ATOM_ATOM)
        return false;
    const xcb_atom_t dock = X11Windows::atom(x11, "_NET_WM_WINDOW_TYPE_DOCK");
    const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
    const int count = xcb_get_property_value_length(types.get()) / 4;
    return std::find(first, first + count, dock) != first + count;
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

WindowUnderPointer windowUnderPointer()
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    ReplyPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(x11, xcb_query_pointer(x11, root), nullptr), &std::free);
    WindowUnderPointer under;
    if (!pointer || pointer->child == XCB_WINDOW_NONE)
        return under;
    under.topLevel = pointer->child;
    under.client = clientIn(x11, under.topLevel, atom(x11, "WM_STATE"));
    under.dock = isDock(x11, under.client != XCB_WINDOW_NONE ? under.client : under.topLevel);
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x11, xcb_get_geometry(x11, under.topLevel), nullptr), &std::free);
    if (geometry) // a child of the root: its place is in root coordinates already
        under.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
            geometry->height + 2 * geometry->border_width);
    return under;
}

QRect toToolkit(const QRect& xPixels)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        if (!QRect(geometry.topLeft(), geometry.size() * ratio).contains(xPixels.center()))
            continue;
        auto toolkit
            = [&](QPoint point) { return QPointF(geometry.topLeft()) + QPointF(point - geometry.topLeft()) / ratio; };
        const QPointF topLeft = toolkit(xPixels.topLeft());
        const QPointF end = toolkit(xPixels.topLeft() + QPoint(xPixels.width(), xPixels.height()));
        return QRect(QPoint(qFloor(topLeft.x()), qFloor(topLeft.y())), QPoint(qCeil(end.x()) - 1, qCeil(end.y()) - 1));
    }
    return xPixels;
}

xcb_window_t topLevelOf(xcb_window_t window)
{
    xcb_connection_t* x11 = windowConnection();
    for (int depth = 0; x11 && window != XCB_WINDOW_NONE && depth < 32; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x11, xcb_query_tree(x11, window), nullptr), &std::free);
        if (!tree || window == tree->root)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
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

void setWindowManagerMayFocus(QWidget& widget, bool may)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return;
    const xcb_window_t window = xcb_window_t(widget.winId());
    // WM_HINTS: flags first (1 = the input field is set), then the input field.
    const xcb_atom_t hintsAtom = XCB_ATOM_WM_HINTS;
    std::array<uint32_t, 9> hints {};
    if (const auto old = property(x11, window, hintsAtom, hints.size()); old && old->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(old.get()));
        const size_t count = std::min<size_t>(hints.size(), xcb_get_property_value_length(old.get()) / 4);
        std::copy_n(values, count, hints.begin());
    }
    hints[0] |= 1;
    hints[1] = may ? 1 : 0;
    xcb_change_property(x11, XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32, hints.size(), hints.data());
    xcb_flush(x11);
}

std::optional<xcb_timestamp_t> focusOffer(QWidget& widget, const void* event)
{
    xcb_connection_t* x11 = windowConnection();
    const auto* message = static_cast<const xcb_client_message_event_t*>(event);
    if (!x11 || (message->response_type & 0x7f) != XCB_CLIENT_MESSAGE || message->format != 32
        || !widget.windowHandle() || message->window != xcb_window_t(widget.winId())
        || message->type != atom(x11, "WM_PROTOCOLS") || message->data.data32[0] != atom(x11, "WM_TAKE_FOCUS"))
        return std::nullopt;
    return message->data.data32[1];
}

bool hasKeyboard(QWidget& widget)
{
    xcb_connection_t* x11 = windowConnection();
    return x11 && widget.windowHandle() && inputFocus(x11) == xcb_window_t(widget.winId());
}

xcb_window_t keyboardOwner()
{
    xcb_connection_t* x11 = windowConnection();
    return x11 ? inputFocus(x11) : xcb_window_t(XCB_WINDOW_NONE);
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
    if (hasKeyboard(widget))
        handKeyboardTo(to, time);
}

void askToActivate(xcb_window_t window, xcb_timestamp_t time)
{
    xcb_connection_t* x11 = windowConnection();
    const xcb_window_t client = x11 ? clientIn(x11, topLevelOf(window), atom(x11, "WM_STATE")) : XCB_WINDOW_NONE;
    if (client == XCB_WINDOW_NONE)
        return;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = client;
    message.type = atom(x11, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager: for the user
    message.data.data32[1] = time;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    xcb_send_event(x11, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(x11);
}

void handKeyboardTo(xcb_window_t to, xcb_timestamp_t time)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return;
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
