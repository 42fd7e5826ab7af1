#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

class QScreen;
class QWidget;

// The few X11 requests the agent's own windows make beside the toolkit, on Qt's connection. Under another
// platform (or before the application exists) there is no connection and each request does nothing.
namespace X11Windows {

// Qt's X connection; null when Qt does not run on X11.
xcb_connection_t* connection();
// The atom named `name` (made if the server has none yet); XCB_ATOM_NONE when the server does not answer.
xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name);
// The window that owns the selection named `name`; XCB_WINDOW_NONE when nobody does.
xcb_window_t selectionOwner(xcb_connection_t* connection, const QByteArray& name);

// What the pointer is over, as the window manager shows it.
struct WindowUnderPointer {
    // The root's child under the pointer: a window manager's frame, or a window it does not manage; none
    // over the bare root.
    xcb_window_t topLevel = XCB_WINDOW_NONE;
    // The program's window in it (the one with WM_STATE, the window manager manages); none over the bare
    // desktop, a window manager's own panel or a window nobody manages.
    xcb_window_t client = XCB_WINDOW_NONE;
    // The program's window (or the unmanaged top level) is a dock: a panel, a tray, a bar.
    bool dock = false;
    // The top level's place on the screen, in the X server's pixels.
    QRect frame;
};
// What the pointer is over now; nothing when the toolkit does not run on X11.
WindowUnderPointer windowUnderPointer();
// A place in the X server's pixels in the toolkit's coordinates: each screen keeps its top-left corner and
// scales what lies beyond it by its device pixel ratio; parts of a pixel widen the place.
QRect toToolkit(const QRect& xPixels);
// A dock window: its claim on the root window's edges, _NET_WM_STRUT_PARTIAL's twelve values (the depth at the
// left, right, top and bottom edge, then each depth's first and last pixel along its edge) or _NET_WM_STRUT's
// four, which claim each edge's whole length; and where it is, in the root's pixels.
struct Dock {
    std::vector<uint32_t> strut;
    QRect frame;
};
// `screen` (in the pixels of a root window of `root`'s size) less the room the docks claim on it: each edge
// they claim as deep as the strut says, or as the dock reaches where the window manager put it further in
// (awesome and i3 stack docks below their own bars).
QRect areaLeftByDocks(const QRect& screen, QSize root, const std::vector<Dock>& docks);
// The part of `screen` the desktop's panels leave free, in the toolkit's coordinates: the work area the
// window manager publishes; where it publishes none, or the whole screen (i3, awesome), the screen less what
// the shown dock windows claim by their struts.
QRect usableArea(QScreen& screen);

// The root's child that holds `window` (the window manager's frame round it, or the window itself); none
// for the root, or a window that is gone.
xcb_window_t topLevelOf(xcb_window_t window);

// The requests below go only to a top-level widget that Qt shows on X11.

// Whether the window manager frames every floating window and places it its own way, but leaves windows of the
// notification type alone (herbstluftwm's stock rules): there a floating window that must end where it asked,
// without a frame, is one of those, and takes the keyboard itself.
bool floatingWindowsLeftAlone();
// A floating window's hints, read by the window manager when the window is mapped: on every desktop, above
// normal windows, out of the taskbar and the pager, and in no window group (Window Maker shows an application
// icon for each group, and leaves it on the screen); where floatingWindowsLeftAlone(), of the notification type,
// and under Window Maker of the drop-down menu's type, which alone keeps it out of the window switcher.
void setFloatingWindowHints(QWidget& window);
// Asks the window manager once more, for the window it has just been asked to map, for the states of the
// floating hints: Window Maker keeps only the sticky one of those a window is mapped with.
void keepFloatingStates(QWidget& window);
// Brings back a window that the window manager minimised: mapped again, it returns to the normal state
// (the client's part of the way from iconic to normal), keeping the states it was mapped with.
void restoreMinimised(QWidget& window);
// Whether a window manager may give the window the keyboard itself, when it maps it or when the user clicks
// it. Not: the window takes no input (ICCCM's input hint), and a window manager that would focus it offers
// it the focus instead (WM_TAKE_FOCUS), which the window may decline; under awesome, which moves the keyboard
// away before its offer, the window asks for no offer.
void setWindowManagerMayFocus(QWidget& window, bool may);
// The time of a window manager's offer of the focus to `window` (ICCCM's WM_TAKE_FOCUS) when `event`, an
// event of the toolkit's X connection, is one; none otherwise.
std::optional<xcb_timestamp_t> focusOffer(QWidget& window, const void* event);
// Gives the keyboard to `to` as of the X server's `time`: the X server drops the request when the focus has
// changed since `time`. When `to` cannot take it any more, the window under the pointer gets it.
void handKeyboardTo(xcb_window_t to, xcb_timestamp_t time);
// Whether the window has the X server's keyboard focus (the toolkit's active window may differ).
bool hasKeyboard(QWidget& window);
// The window with the X server's keyboard focus (XCB_WINDOW_NONE, or PointerRoot, when no window has it).
xcb_window_t keyboardOwner();
// Gives the window the keyboard without the window manager (an override-redirect window must), and answers
// the window that had it (XCB_WINDOW_NONE, or PointerRoot, when no window had it).
xcb_window_t takeKeyboard(QWidget& window);
// Hands the keyboard that `window` took back to `to`, as of the X server's `time` (XCB_CURRENT_TIME: now),
// and only while `window` still has it: the X server drops the request when a window manager has focused
// another window since `time`. When `to` cannot take it any more, the window under the pointer gets it.
void giveKeyboardBack(QWidget& window, xcb_window_t to, xcb_timestamp_t time);
// Asks the window manager to activate the program's window that holds `window`, for the user (EWMH's
// _NET_ACTIVE_WINDOW from a pager, which window managers obey where they ignore a program's own request).
void askToActivate(xcb_window_t window, xcb_timestamp_t time);

} // namespace X11Windows
