#pragma once

#include "platform/LogindSession.h"

#include <QtGlobal>

// What the status poll reports about the user's session.
class SessionProbe {
public:
    virtual ~SessionProbe() = default;
    // Whether this process can capture the screen (the X11 probe of the root window).
    virtual bool screenCaptureAllowed() = 0;
    // Whole seconds since the last keyboard or pointer input; 0 when the system cannot tell.
    virtual qint64 idleSeconds() = 0;
    // On the console and locked, from the login manager.
    virtual LoginSessionState loginSession() = 0;
};
