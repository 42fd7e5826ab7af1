#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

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

// The requests below go only to a top-level widget that Qt shows on X11.

// A floating panel's window-manager hints, read when the window is mapped: on every desktop, above
// normal windows, out of the taskbar and the pager.
void setFloatingPanelHints(QWidget& window);
// ICCCM WM_HINTS input of a window that exists: whether the window manager gives it the keyboard.
// Returns whether it could be set.
bool setAcceptsKeyboard(QWidget& window, bool accepts);
// Gives the window the keyboard without waiting for the window manager (as a globally active window may).
void takeKeyboard(QWidget& window);

} // namespace X11Windows
