#pragma once

#include "platform/SessionProbe.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

class DBusPropertyCache;

// The agent's own login session as logind sees it, read asynchronously and kept: its Active and
// LockedHint properties, followed through PropertiesChanged. Before logind has answered, and without a
// bus, a logind or a session of ours, the answer is "on the console and not locked", the same as when
// the system cannot tell.
class LogindSession : public QObject {
    Q_OBJECT
public:
    // sessionId: the session to look up first (XDG_SESSION_ID in the application); empty asks logind
    // for the session of our process. The lookup starts at once.
    LogindSession(QDBusConnection bus, QString sessionId, QObject* parent = nullptr);
    ~LogindSession() override;

    // The last answer; never waits.
    LoginSessionState state() const;
    // logind has told our session's state at least once.
    bool answered() const;

signals:
    void changed();

private:
    // Tries the ways to name our session in turn, from `step` on, each after the previous one failed.
    void findSession(int step);

    QDBusConnection bus_;
    QString sessionId_;
    std::unique_ptr<DBusPropertyCache> properties_;
};
