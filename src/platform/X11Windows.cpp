#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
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

bool viewable(xcb_connection_t* x11, xcb_window_t window)
{
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<uint32_t> strutOf(xcb_connection_t* x11, xcb_window_t window)
{
    for (const char* name : { "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT" }) {
        const auto values = property(x11, window, X11Windows::atom(x11, name), 12);
        if (!values || values->format != 32 || values->type != XCB_ATOM_CARDINAL)
            continue;
        // Copied into a vector of its size: GCC 12 takes a vector built from the pointer range for one freed
        // at an offset (-Wfree-nonheap-object).
        std::vector<uint32_t> strut(values->value_len);
        std::copy_n(static_cast<const uint32_t*>(xcb_get_property_value(values.get())), strut.size(), strut.begin());
        return strut;
    }
    return {};
}

QRect frameOf(xcb_connection_t* x11, xcb_window_t topLevel)
{
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x11, xcb_get_geometry(x11, topLevel), nullptr), &std::free);
    if (!geometry)
        return {};
    // A child of the root: its place is in root coordinates already.
    return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
        geometry->height + 2 * geometry->border_width);
}

// The shown windows with a strut, at the top of the tree or in a window manager's frame (i3 frames its bar,
// which keeps the strut on its own window).
std::vector<X11Windows::Dock> shownDocks(xcb_connection_t* x11, xcb_window_t root)
{
    std::vector<X11Windows::Dock> docks;
    for (xcb_window_t topLevel : children(x11, root)) {
        if (!viewable(x11, topLevel))
            continue;
        std::vector<xcb_window_t> level { topLevel };
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (xcb_window_t window : level) {
                if (auto strut = strutOf(x11, window); !strut.empty())
                    docks.push_back({ std::move(strut), frameOf(x11, topLevel) });
                const auto below = children(x11, window);
                next.insert(next.end(), below.begin(), below.end());
            }
            level = std::move(next);
        }
    }
    return docks;
}

// A floating window's states: on every desktop, above normal windows, out of the taskbar and the pager.
std::array<xcb_atom_t, 4> floatingStates(xcb_connection_t* x11)
{
    return { X11Windows::atom(x11, "_NET_WM_STATE_STICKY"), X11Windows::atom(x11, "_NET_WM_STATE_ABOVE"),
        X11Windows::atom(x11, "_NET_WM_STATE_SKIP_TASKBAR"), X11Windows::atom(x11, "_NET_WM_STATE_SKIP_PAGER") };
}

// The window managers whose ways the agent's windows work round.
enum class KnownWindowManager { other, herbstluftwm, windowMaker, awesome };

// The running window manager, known by its check window (EWMH): herbstluftwm and awesome name themselves
// there, Window Maker keeps its noticeboard on it.
KnownWindowManager runningWindowManager(xcb_connection_t* x11)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    const auto check = property(x11, root, X11Windows::atom(x11, "_NET_SUPPORTING_WM_CHECK"), 1);
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) != 4)
        return KnownWindowManager::other;
    const xcb_window_t checkWindow = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    if (const auto name = property(x11, checkWindow, X11Windows::atom(x11, "_NET_WM_NAME"), 64);
        name && name->format == 8) {
        const QByteArray named(
            static_cast<const char*>(xcb_get_property_value(name.get())), xcb_get_property_value_length(name.get()));
        if (named == "herbstluftwm")
            return KnownWindowManager::herbstluftwm;
        if (named == "awesome")
            return KnownWindowManager::awesome;
    }
    const auto noticeboard = property(x11, checkWindow, X11Windows::atom(x11, "_WINDOWMAKER_NOTICEBOARD"), 1);
    return noticeboard && noticeboard->type != XCB_ATOM_NONE ? KnownWindowManager::windowMaker
                                                             : KnownWindowManager::other;
}

// The type a floating window lists first for the window manager that reads only the first: herbstluftwm's
// stock rules leave notifications alone; Window Maker leaves out of its window switcher and its window list
// only windows of a menu's or a panel's type, and reads too late the states that would keep it out of the
// list. Others read the first type they know, the toolkit's.
const char* leadingFloatingType(KnownWindowManager manager)
{
    if (manager == KnownWindowManager::herbstluftwm)
        return "_NET_WM_WINDOW_TYPE_NOTIFICATION";
    return manager == KnownWindowManager::windowMaker ? "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" : nullptr;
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
    under.frame = frameOf(x11, under.topLevel);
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

QRect areaLeftByDocks(const QRect& screen, QSize root, const std::vector<Dock>& docks)
{
    QRect left = screen;
    for (const Dock& dock : docks) {
        const std::vector<uint32_t>& strut = dock.strut;
        if (strut.size() != 4 && strut.size() < 12)
            continue;
        // How far in the dock reaches from each edge, where it is known to lie along that edge (in the root's
        // half on that side).
        const QRect& frame = dock.frame;
        const bool placed = frame.isValid();
        const int64_t none = 0, beyond = std::numeric_limits<int>::max();
        const int64_t fromLeft = placed && 2 * frame.right() < root.width() ? frame.right() + 1 : none;
        const int64_t toRight = placed && 2 * frame.left() > root.width() ? frame.left() - 1 : beyond;
        const int64_t fromTop = placed && 2 * frame.bottom() < root.height() ? frame.bottom() + 1 : none;
        const int64_t toBottom = placed && 2 * frame.top() > root.height() ? frame.top() - 1 : beyond;
        // An edge's claim reaches the screen where its stretch along the edge meets the screen's.
        auto claims = [&](int edge, int first, int last) {
            return strut[edge] != 0
                && (strut.size() == 4
                    || (int64_t(strut[4 + 2 * edge]) <= last && int64_t(strut[5 + 2 * edge]) >= first));
        };
        if (claims(0, screen.top(), screen.bottom()))
            left.setLeft(int(std::max<int64_t>({ left.left(), strut[0], fromLeft })));
        if (claims(1, screen.top(), screen.bottom()))
            left.setRight(int(std::min<int64_t>({ left.right(), int64_t(root.width()) - 1 - strut[1], toRight })));
        if (claims(2, screen.left(), screen.right()))
            left.setTop(int(std::max<int64_t>({ left.top(), strut[2], fromTop })));
        if (claims(3, screen.left(), screen.right()))
            left.setBottom(int(std::min<int64_t>({ left.bottom(), int64_t(root.height()) - 1 - strut[3], toBottom })));
    }
    // Claims that leave nothing are a desktop's mistake: the whole screen is better than none.
    return left.isValid() ? left : screen;
}

QRect usableArea(QScreen& screen)
{
    const QRect published = screen.availableGeometry();
    xcb_connection_t* x11 = windowConnection();
    if (!x11 || (published != screen.geometry() && !published.isEmpty()))
        return published.isEmpty() ? screen.geometry() : published;
    const xcb_screen_t* rootScreen = xcb_setup_roots_iterator(xcb_get_setup(x11)).data;
    const QRect geometry = screen.geometry();
    const QRect inPixels(geometry.topLeft(), geometry.size() * screen.devicePixelRatio());
    const QSize root(rootScreen->width_in_pixels, rootScreen->height_in_pixels);
    return toToolkit(areaLeftByDocks(inPixels, root, shownDocks(x11, rootScreen->root)));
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

bool floatingWindowsLeftAlone()
{
    xcb_connection_t* x11 = windowConnection();
    return x11 && runningWindowManager(x11) == KnownWindowManager::herbstluftwm;
}

void setFloatingWindowHints(QWidget& widget)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return;
    const xcb_window_t window = xcb_window_t(widget.winId());
    if (const char* leading = leadingFloatingType(runningWindowManager(x11))) {
        const xcb_atom_t typeName = atom(x11, "_NET_WM_WINDOW_TYPE");
        const xcb_atom_t leadingType = atom(x11, leading);
        std::vector<xcb_atom_t> listed { leadingType };
        if (const auto types = property(x11, window, typeName, 32); types && types->format == 32) {
            const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
            std::copy_if(first, first + xcb_get_property_value_length(types.get()) / 4, std::back_inserter(listed),
                [&](xcb_atom_t type) { return type != leadingType; });
        }
        xcb_change_property(
            x11, XCB_PROP_MODE_REPLACE, window, typeName, XCB_ATOM_ATOM, 32, listed.size(), listed.data());
    }
    // The toolkit adds its own states to these.
    const auto states = floatingStates(x11);
    xcb_change_property(x11, XCB_PROP_MODE_REPLACE, window, atom(x11, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
        states.size(), states.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(
        x11, XCB_PROP_MODE_REPLACE, window, atom(x11, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Out of the toolkit's window group: its group leader and the group field of its hints.
    xcb_delete_property(x11, window, atom(x11, "WM_CLIENT_LEADER"));
    const auto hints = property(x11, window, XCB_ATOM_WM_HINTS, 9);
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) == 9 * 4) {
        std::array<uint32_t, 9> values;
        std::memcpy(values.data(), xcb_get_property_value(hints.get()), sizeof values);
        constexpr uint32_t windowGroup = 1 << 6;
        values[0] &= ~windowGroup;
        values[8] = XCB_WINDOW_NONE;
        xcb_change_property(
            x11, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, values.size(), values.data());
    }
}

void keepFloatingStates(QWidget& widget)
{
    xcb_connection_t* x11 = windowConnection();
    if (!x11)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    const auto states = floatingStates(x11);
    // Two states a message, as the window's program asks (EWMH).
    for (size_t first = 0; first < states.size(); first += 2) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(widget.winId());
        message.type = atom(x11, "_NET_WM_STATE");
        message.data.data32[0] = 1; // add
        message.data.data32[1] = states[first];
        message.data.data32[2] = states[first + 1];
        message.data.data32[3] = 1; // from an application
        xcb_send_event(x11, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
    }
    xcb_flush(x11);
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
    // A window that takes no input but lists WM_TAKE_FOCUS (ICCCM's globally active input) is offered the
    // focus, which it declines. awesome puts the keyboard on a window of its own before its offer, and the keys
    // typed until the answer reach no program; it leaves a window alone that asks for no offer. Elsewhere the
    // offer stays: spectrwm moves the keyboard to its own window for a window that asks for none.
    const xcb_atom_t protocolsAtom = atom(x11, "WM_PROTOCOLS"), takeFocus = atom(x11, "WM_TAKE_FOCUS");
    std::vector<xcb_atom_t> protocols;
    if (const auto old = property(x11, window, protocolsAtom, 32); old && old->format == 32) {
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(old.get()));
        protocols.assign(first, first + xcb_get_property_value_length(old.get()) / 4);
    }
    const auto listed = std::find(protocols.begin(), protocols.end(), takeFocus);
    const bool asks = may || runningWindowManager(x11) != KnownWindowManager::awesome;
    if (asks != (listed != protocols.end())) {
        if (asks)
            protocols.push_back(takeFocus);
        else
            protocols.erase(listed);
        xcb_change_property(
            x11, XCB_PROP_MODE_REPLACE, window, protocolsAtom, XCB_ATOM_ATOM, 32, protocols.size(), protocols.data());
    }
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
    const xcb_window_t client
        = x11 ? clientIn(x11, topLevelOf(window), atom(x11, "WM_STATE")) : xcb_window_t(XCB_WINDOW_NONE);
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
