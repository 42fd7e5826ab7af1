#include "platform/LinuxSessionProbe.h"

#include "screenshare/EngineLog.h"
#include "screenshare/x11/DisplayGrab.h"

#include <utility>

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool probeScreenCapture(const QString& display)
{
    // Xwayland lets us read its root window, but the picture holds only Xwayland's windows: reporting that
    // as a screen that can be shared would hand the technician a black screen.
    if (isWaylandSession())
        return false;
    return screenshare::x11::canCaptureScreen(display.toStdString());
}

LinuxSessionProbe::LinuxSessionProbe() : LinuxSessionProbe(Options{}) {}

LinuxSessionProbe::LinuxSessionProbe(Options options)
    : display_(options.display), idle_(options.display), session_(options.bus, options.sessionId)
{
}

bool LinuxSessionProbe::screenCaptureAllowed()
{
    if (isWaylandSession() && !std::exchange(waylandReported_, true))
        screenshare::engineLog(std::string(screenshare::kLogGeneral)
            + "screen recording counts as not allowed: this is a Wayland session, where only Xwayland's own "
              "windows can be captured; screen sharing needs an X11 session");
    return probeScreenCapture(display_);
}

qint64 LinuxSessionProbe::idleSeconds()
{
    return idle_.idleMilliseconds().value_or(0) / 1000;
}

LoginSessionState LinuxSessionProbe::loginSession()
{
    return session_.state();
}
