#include "platform/LogindSession.h"

#include "platform/Logind.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <unistd.h>

LogindSession::LogindSession(QDBusConnection bus, QString sessionId, std::chrono::milliseconds timeout)
    : bus_(std::move(bus)), sessionId_(std::move(sessionId)), timeoutMs_(static_cast<int>(timeout.count()))
{
}

QString LogindSession::findSessionPath()
{
    auto ask = [this](const QString& method, const QVariant& argument) -> QString {
        auto call = QDBusMessage::createMethodCall(logind::service, logind::managerPath, logind::managerInterface, method);
        call.setArguments({argument});
        QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusObjectPath>().path();
    };
    if (!sessionId_.isEmpty()) {
        if (QString path = ask(QStringLiteral("GetSession"), sessionId_); !path.isEmpty())
            return path;
    }
    if (QString path = ask(QStringLiteral("GetSessionByPID"), QVariant::fromValue(quint32(::getpid()))); !path.isEmpty())
        return path;
    // A process started by the user's service manager sits in no session; "auto" is then the
    // user's graphical session.
    return ask(QStringLiteral("GetSession"), QStringLiteral("auto"));
}

LoginSessionState LogindSession::state()
{
    LoginSessionState state;
    if (!bus_.isConnected())
        return state;
    if (sessionPath_.isEmpty())
        sessionPath_ = findSessionPath();
    if (sessionPath_.isEmpty())
        return state;
    auto call = QDBusMessage::createMethodCall(logind::service, sessionPath_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("GetAll"));
    call.setArguments({logind::sessionInterface});
    QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        sessionPath_.clear();  // the session may have gone; find ours again next time
        return state;
    }
    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    if (auto active = properties.value(QStringLiteral("Active")); active.typeId() == QMetaType::Bool)
        state.onConsole = active.toBool();
    if (auto locked = properties.value(QStringLiteral("LockedHint")); locked.typeId() == QMetaType::Bool)
        state.locked = locked.toBool();
    return state;
}
