/*
 * Reports milliseconds since the last user input from the X screensaver extension over a
 * connection opened on first use. connect reuses a connection that has no error and otherwise
 * opens a fresh one. disconnect nulls the pointer, so the destructor and later retries see no
 * connection.
 */
#include "platform/X11IdleTime.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

X11IdleTime::X11IdleTime(QString display) : display_(std::move(display)) {}

X11IdleTime::~X11IdleTime()
{
    disconnect();
}

void X11IdleTime::disconnect()
{
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

bool X11IdleTime::connect()
{
    if (connection_ && !xcb_connection_has_error(connection_))
        return true;
    disconnect();
    QByteArray name = display_.toLocal8Bit();
    int screenNumber = 0;
    // A null name makes xcb use $DISPLAY, and screenNumber receives the screen that display names.
    connection_ = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // A failed connect still returns a connection object that has to be disconnected.
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return false;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_screensaver_id);
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the chosen screen; a rem of zero means there is no such screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!extension || !extension->present || !screens.rem) {
        disconnect();
        return false;
    }
    root_ = screens.data->root;
    return true;
}

std::optional<qint64> X11IdleTime::idleMilliseconds()
{
    if (!connect())
        return std::nullopt;
    xcb_screensaver_query_info_reply_t* info =
        xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
    if (!info)
        return std::nullopt;
    qint64 idle = info->ms_since_user_input;
    // xcb replies are malloc'd, so the reply is released with free after its value is copied.
    std::free(info);
    return idle;
}
