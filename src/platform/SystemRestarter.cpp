#include "platform/SystemRestarter.h"

#include "platform/Logind.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <vector>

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

// gnome-session's answer to Reboot when the user presses Cancel in its confirmation: GIO's "cancelled"
// error, which GDBus has no registered name for and so sends under its generic one ("Operation was
// cancelled"). The other session managers answer before asking anyone, so a no of theirs never comes back.
const QString cancelledByUser = QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19");

RestartResult resultOf(const QDBusError& error)
{
    if (!error.isValid())
        return {RestartResult::Outcome::started, {}};
    QString message = error.message().isEmpty() ? error.name() : error.message();
    if (error.name() == cancelledByUser)
        return {RestartResult::Outcome::cancelled, message};
    return {isRefusal(error.name()) ? RestartResult::Outcome::refused : RestartResult::Outcome::failed, message};
}

void answerLater(std::function<void(const RestartResult&)> done, RestartResult result)
{
    QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
}

// A desktop's session manager and how it is asked to restart. Earlier entries win when several run.
struct SessionManager {
    QString service;
    QString path;
    QString interface;
    QStringList methods;  // tried in turn while the session manager does not know the method
    QVariantList arguments;
    RestartManner manner;
    bool replies = true;
};

const std::vector<SessionManager>& sessionManagers()
{
    static const std::vector<SessionManager> managers{
        // gnome-session (GNOME, GNOME Flashback) holds the restart while programs with unsaved work say so;
        // mate-session names the same restart RequestReboot. Neither restores the session by default.
        {QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
         QStringLiteral("org.gnome.SessionManager"), {QStringLiteral("Reboot"), QStringLiteral("RequestReboot")},
         {}, RestartManner::appsAsk},
        // Plasma's logout without its confirmation dialog (the user has just confirmed here): ksmserver asks
        // every program to save, and by default restores the session at the next login.
        {QStringLiteral("org.kde.Shutdown"), QStringLiteral("/Shutdown"), QStringLiteral("org.kde.Shutdown"),
         {QStringLiteral("logoutAndReboot")}, {}, RestartManner::appsAskAndReopen},
        // xfce4-session asks every program to save; allowed to save the session too, as its own restart
        // does. Whether programs reopen depends on the user's session settings, so nothing is promised.
        {QStringLiteral("org.xfce.SessionManager"), QStringLiteral("/org/xfce/SessionManager"),
         QStringLiteral("org.xfce.Session.Manager"), {QStringLiteral("Restart")}, {true}, RestartManner::appsAsk},
        // lxqt-session stops its programs and reboots; nothing asks them. It never answers this call.
        {QStringLiteral("org.lxqt.session"), QStringLiteral("/LXQtSession"), QStringLiteral("org.lxqt.session"),
         {QStringLiteral("reboot")}, {}, RestartManner::appsClose, false},
    };
    return managers;
}

const SessionManager* runningManager(const std::set<QString>& owned)
{
    for (const SessionManager& manager : sessionManagers()) {
        if (owned.count(manager.service))
            return &manager;
    }
    return nullptr;
}

void askSessionManager(QDBusConnection bus, const SessionManager& manager, int method, int timeoutMs,
                       std::function<void(const RestartResult&)> done)
{
    auto call = QDBusMessage::createMethodCall(manager.service, manager.path, manager.interface,
                                               manager.methods.at(method));
    call.setArguments(manager.arguments);
    if (!manager.replies) {
        const bool sent = bus.send(call);
        answerLater(std::move(done), sent ? RestartResult{RestartResult::Outcome::started, {}}
                                          : RestartResult{RestartResult::Outcome::failed,
                                                          QStringLiteral("the session bus is not available")});
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, &manager, method, timeoutMs, done = std::move(done)](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusError error = finished->error();
        if (error.type() == QDBusError::UnknownMethod && method + 1 < manager.methods.size()) {
            askSessionManager(bus, manager, method + 1, timeoutMs, done);
            return;
        }
        done(resultOf(error));
    });
}

} // namespace

LogindRestarter::LogindRestarter(QDBusConnection bus, std::chrono::milliseconds timeout)
    : bus_(std::move(bus)), timeout_(timeout)
{
}

void LogindRestarter::restart(std::function<void(const RestartResult&)> done)
{
    if (!bus_.isConnected()) {
        answerLater(std::move(done), {RestartResult::Outcome::failed, QStringLiteral("the system bus is not available")});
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

DesktopRestarter::DesktopRestarter(QDBusConnection sessionBus, QDBusConnection systemBus,
                                   std::chrono::milliseconds timeout)
    : sessionBus_(std::move(sessionBus)), logind_(std::move(systemBus), timeout), timeout_(timeout)
{
    if (!sessionBus_.isConnected())
        return;
    QStringList names;
    for (const SessionManager& manager : sessionManagers())
        names << manager.service;
    auto* watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(sessionBus_);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher->setWatchedServices(names);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) { setOwned(name, !newOwner.isEmpty()); });
    for (const QString& name : names) {
        auto* lookUp = new QDBusPendingCallWatcher(sessionBus_.interface()->asyncCall(QStringLiteral("NameHasOwner"), name), this);
        connect(lookUp, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<bool> reply = *finished;
            if (reply.isValid())
                setOwned(name, reply.value());
        });
    }
}

void DesktopRestarter::setOwned(const QString& name, bool owned)
{
    if (owned)
        owned_.insert(name);
    else
        owned_.erase(name);
}

RestartManner DesktopRestarter::manner() const
{
    const SessionManager* manager = runningManager(owned_);
    return manager ? manager->manner : logind_.manner();
}

QString DesktopRestarter::sessionManager() const
{
    const SessionManager* manager = runningManager(owned_);
    return manager ? manager->service : QString();
}

void DesktopRestarter::restart(std::function<void(const RestartResult&)> done)
{
    if (const SessionManager* manager = runningManager(owned_))
        askSessionManager(sessionBus_, *manager, 0, static_cast<int>(timeout_.count()), std::move(done));
    else
        logind_.restart(std::move(done));
}
