#pragma once

#include "platform/LogindSession.h"
#include "platform/SessionProbe.h"
#include "platform/X11IdleTime.h"

// A Wayland session (XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY set). Its X display is Xwayland's,
// which shows and takes input for Xwayland's own windows only: the rest of the screen is not there to share.
bool isWaylandSession();

// Whether this process can read the screen: never in a Wayland session, else whether the X display lets it
// (empty name: $DISPLAY). Needs no Qt application, so the "--sr-check" probe can call it on its own.
bool probeScreenCapture(const QString& display = {});

// The session probe of an X11 desktop: the capture probe, the screensaver extension's idle time and
// logind's view of our session on the system bus (kept from logind's last answer, never waited for).
class LinuxSessionProbe : public SessionProbe {
public:
    struct Options {
        QString display;  // empty: $DISPLAY
        QDBusConnection bus = QDBusConnection::systemBus();
        QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    };

    LinuxSessionProbe();
    explicit LinuxSessionProbe(Options options);

    bool screenCaptureAllowed() override;
    qint64 idleSeconds() override;
    LoginSessionState loginSession() override;

private:
    QString display_;
    bool waylandReported_ = false;
    X11IdleTime idle_;
    LogindSession session_;
};
