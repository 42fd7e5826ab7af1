#include "platform/SystemRestarter.h"

#include "platform/Logind.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace {

// Errors by which polkit or the bus refuse the caller, as opposed to a restart that went wrong.
bool isRefusal(const QString& errorName)
{
    static const QStringList refusals{
        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
        QStringLiteral("org.freedesktop.DBus.Error.AuthFailed"),
        QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
        QStringLiteral("org.freedesktop.PolicyKit1.Error.NotAuthorized"),
        QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"),
    };
    return refusals.contains(errorName);
}

RestartResult resultOf(const QDBusError& error)
{
    if (!error.isValid())
        return {RestartResult::Outcome::started, {}};
    QString message = error.message().isEmpty() ? error.name() : error.message();
    return {isRefusal(error.name()) ? RestartResult::Outcome::refused : RestartResult::Outcome::failed, message};
}

} // namespace

LogindRestarter::LogindRestarter(QDBusConnection bus, std::chrono::milliseconds timeout)
    : bus_(std::move(bus)), timeout_(timeout)
{
}

void LogindRestarter::restart(std::function<void(const RestartResult&)> done)
{
    if (!bus_.isConnected()) {
        RestartResult result{RestartResult::Outcome::failed, QStringLiteral("the system bus is not available")};
        QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
        return;
    }
    auto call = QDBusMessage::createMethodCall(logind::service, logind::managerPath, logind::managerInterface,
                                               QStringLiteral("Reboot"));
    call.setArguments({true});  // interactive: polkit may ask the user
    call.setInteractiveAuthorizationAllowed(true);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, static_cast<int>(timeout_.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        done(resultOf(finished->error()));
    });
}
