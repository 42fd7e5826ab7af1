/*
 * Returns the capture permission, idle seconds and login session the test stored; capture starts
 * allowed and idle time at zero.
 */
#pragma once

#include "platform/SessionProbe.h"

// Answers what the test set.
class FakeSessionProbe : public SessionProbe {
public:
    bool screenCaptureAllowed() override { return captureAllowed; }
    qint64 idleSeconds() override { return idle; }
    LoginSessionState loginSession() override { return session; }

    bool captureAllowed = true;
    qint64 idle = 0;
    LoginSessionState session;
};
