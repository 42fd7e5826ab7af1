#include "platform/LinuxSessionProbe.h"

#include "screenshare/x11/DisplayGrab.h"

bool probeScreenCapture(const QString& display)
{
    return screenshare::x11::canCaptureScreen(display.toStdString());
}

LinuxSessionProbe::LinuxSessionProbe() : LinuxSessionProbe(Options{}) {}

LinuxSessionProbe::LinuxSessionProbe(Options options)
    : display_(options.display), idle_(options.display), session_(options.bus, options.sessionId)
{
}

bool LinuxSessionProbe::screenCaptureAllowed()
{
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
