#pragma once

#include <QString>

#include <optional>

struct xcb_connection_t;

// Time since the last user input on an X display, from the screensaver extension.
class X11IdleTime {
public:
    // An empty display name means $DISPLAY.
    explicit X11IdleTime(QString display = {});
    ~X11IdleTime();
    X11IdleTime(const X11IdleTime&) = delete;
    X11IdleTime& operator=(const X11IdleTime&) = delete;

    // None without a display or without the extension. The connection is kept and made again after
    // the server went away.
    std::optional<qint64> idleMilliseconds();

private:
    bool connect();
    void disconnect();

    QString display_;
    xcb_connection_t* connection_ = nullptr;
    unsigned int root_ = 0;
};
