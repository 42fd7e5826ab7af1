#pragma once

#include <QtGlobal>

// The login manager's view of our session; the defaults are also the answer without a bus or a session.
struct LoginSessionState {
    bool onConsole = true;
    bool locked = false;

    bool operator==(const LoginSessionState&) const = default;
};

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
