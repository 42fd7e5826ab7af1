#pragma once

#include "platform/SessionProbe.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

// The agent's own login session as logind sees it. Without a bus, a logind or a session of ours the
// answer is "on the console and not locked", the same as when the system cannot tell.
class LogindSession {
public:
    // sessionId: the session to look up first (XDG_SESSION_ID in the application); empty asks logind
    // for the session of our process.
    LogindSession(QDBusConnection bus, QString sessionId, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    // Blocks for at most a few time-outs; the answer is read fresh on every call.
    LoginSessionState state();

private:
    QString findSessionPath();

    QDBusConnection bus_;
    QString sessionId_;
    int timeoutMs_;
    QString sessionPath_;  // remembered once found; looked up again after an error
};
