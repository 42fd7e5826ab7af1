#include "platform/LogindSession.h"

#include "platform/DBusPropertyCache.h"
#include "platform/Logind.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

LogindSession::LogindSession(QDBusConnection bus, QString sessionId, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , sessionId_(std::move(sessionId))
{
    if (bus_.isConnected())
        findSession(sessionId_.isEmpty() ? 1 : 0);
}

LogindSession::~LogindSession() = default;

void LogindSession::findSession(int step)
{
    // Our session by its id; else the session of our process; else, for a process started by the user's
    // service manager (which sits in no session), "auto": the user's graphical session.
    QString method = QStringLiteral("GetSession");
    QVariant argument;
    switch (step) {
    case 0:
        argument = sessionId_;
        break;
    case 1:
        method = QStringLiteral("GetSessionByPID");
        argument = QVariant::fromValue(quint32(::getpid()));
        break;
    case 2:
        argument = QStringLiteral("auto");
        break;
    default:
        return;
    }
    auto call = QDBusMessage::createMethodCall(logind::service, logind::managerPath, logind::managerInterface, method);
    call.setArguments({ argument });
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError() || reply.value().path().isEmpty())
            return findSession(step + 1);
        properties_ = std::make_unique<DBusPropertyCache>(
            bus_, logind::service, reply.value().path(), logind::sessionInterface);
        connect(properties_.get(), &DBusPropertyCache::changed, this, &LogindSession::changed);
    });
}

LoginSessionState LogindSession::state() const
{
    LoginSessionState state;
    if (!properties_)
        return state;
    if (const QVariant active = properties_->value(QStringLiteral("Active")); active.typeId() == QMetaType::Bool)
        state.onConsole = active.toBool();
    if (const QVariant locked = properties_->value(QStringLiteral("LockedHint")); locked.typeId() == QMetaType::Bool)
        state.locked = locked.toBool();
    return state;
}

bool LogindSession::answered() const
{
    return properties_ && properties_->answered();
}
