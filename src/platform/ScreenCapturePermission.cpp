#include "platform/ScreenCapturePermission.h"

#include "platform/LinuxSessionProbe.h"

X11CapturePermission::X11CapturePermission(QString display)
    : display_(std::move(display))
{
}

bool X11CapturePermission::held()
{
    return probeScreenCapture(display_);
}

bool X11CapturePermission::grantable()
{
    return !isWaylandSession();
}
