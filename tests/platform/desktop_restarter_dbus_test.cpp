// The restart through the desktop's session manager: stand-ins of each desktop's session manager on a
// private session bus (dbusmock), and dbusmock's logind on a private system bus, which gets the restart
// only where no session manager runs.
#include "QtTestApp.h"

#include "fakes/DBusMock.h"
#include "fakes/QtPrinters.h"
#include "orvytest/DBusDaemon.h"
#include "platform/SystemRestarter.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");

// One desktop's session manager as the agent finds it, and the call it must receive.
struct SessionManagerCase {
    const char* desktop;
    QString service;
    QString path;
    QString interface;
    QString method;       // the one the stand-in knows
    QString inSignature;
    QVariantList expectedArguments;
    RestartManner manner;
};

const SessionManagerCase gnome{"GNOME", "org.gnome.SessionManager", "/org/gnome/SessionManager",
                               "org.gnome.SessionManager", "Reboot", "", {}, RestartManner::appsAsk};
const SessionManagerCase plasma{"Plasma", "org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logoutAndReboot", "",
                                {}, RestartManner::appsAskAndReopen};
const SessionManagerCase xfce{"Xfce", "org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager",
                              "Restart", "b", {true}, RestartManner::appsAsk};

class DesktopRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtApp();
        ASSERT_TRUE(sessionBus_.ok());
        ASSERT_TRUE(systemBus_.ok());
        logind_ = startDBusMock(systemBus_.address(), {"--template", "logind"});
        static int connections = 0;
        ++connections;
        sessionName_ = QStringLiteral("restart-session-%1").arg(connections);
        systemName_ = QStringLiteral("restart-system-%1").arg(connections);
        session_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(sessionBus_.address()), sessionName_));
        system_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(systemBus_.address()), systemName_));
        ASSERT_TRUE(session_->isConnected());
        ASSERT_TRUE(system_->isConnected());
        ASSERT_TRUE(pumpUntil([&] { return system_->interface()->isServiceRegistered(login1).value(); }));
    }
    void TearDown() override
    {
        managers_.clear();
        logind_.reset();
        session_.reset();
        system_.reset();
        QDBusConnection::disconnectFromBus(sessionName_);
        QDBusConnection::disconnectFromBus(systemName_);
    }

    // Starts a stand-in of the session manager that knows only the case's restart method.
    void startSessionManager(const SessionManagerCase& c)
    {
        managers_[c.service] = startDBusMock(sessionBus_.address(),
                                             {c.service.toStdString(), c.path.toStdString(), c.interface.toStdString()});
        ASSERT_TRUE(pumpUntil([&] { return session_->interface()->isServiceRegistered(c.service).value(); }));
        addMethod(c, c.method);
    }
    // Teaches a running stand-in one more method, which answers at once.
    void addMethod(const SessionManagerCase& c, const QString& method)
    {
        const QDBusMessage added =
            callDBusMock(*session_, c.service, c.path, "AddMethod", {c.interface, method, c.inSignature, "", ""});
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }
    void stopSessionManager(const QString& service)
    {
        managers_.erase(service);
        ASSERT_TRUE(pumpUntil([&] { return !session_->interface()->isServiceRegistered(service).value(); }));
    }

    // Runs the event loop until the bus has answered everything asked on the session connection so far (it
    // answers in order), a restarter's look-ups at its construction among them.
    void answeredSoFar()
    {
        auto answered = std::make_shared<bool>(false);
        auto* marker = new QDBusPendingCallWatcher(session_->interface()->asyncCall(QStringLiteral("GetId")));
        QObject::connect(marker, &QDBusPendingCallWatcher::finished, [answered](QDBusPendingCallWatcher* finished) {
            *answered = true;
            finished->deleteLater();
        });
        ASSERT_TRUE(pumpUntil([&] { return *answered; }));
    }

    std::optional<RestartResult> restartThrough(DesktopRestarter& restarter)
    {
        std::optional<RestartResult> result;
        restarter.restart([&result](const RestartResult& r) { result = r; });
        EXPECT_FALSE(result) << "the outcome must come from the event loop";
        pumpUntil([&] { return result.has_value(); });
        return result;
    }
    std::vector<QVariantList> calls(const QString& service, const QString& path, const QString& method)
    {
        const QDBusConnection& bus = service == login1 ? *system_ : *session_;
        return dbusMockCalls(callDBusMock(bus, service, path, "GetMethodCalls", {method}));
    }
    std::vector<QVariantList> logindReboots() { return calls(login1, logindPath, QStringLiteral("Reboot")); }

    orvytest::DBusDaemon sessionBus_;
    orvytest::DBusDaemon systemBus_;
    std::unique_ptr<orvytest::ChildProcess> logind_;
    std::map<QString, std::unique_ptr<orvytest::ChildProcess>> managers_; // by bus name
    QString sessionName_;
    QString systemName_;
    std::unique_ptr<QDBusConnection> session_;
    std::unique_ptr<QDBusConnection> system_;
};

} // namespace

TEST_F(DesktopRestart, TheRunningSessionManagerRestartsAndLogindIsNotAsked)
{
    const SessionManagerCase cases[] = {
        gnome,
        // MATE's session manager has the same name but no Reboot: its RequestReboot is asked next.
        {"MATE", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
         "RequestReboot", "", {}, RestartManner::appsAsk},
        plasma,
        xfce,
        {"LXQt", "org.lxqt.session", "/LXQtSession", "org.lxqt.session", "reboot", "", {}, RestartManner::appsClose},
    };
    for (const SessionManagerCase& c : cases) {
        SCOPED_TRACE(c.desktop);
        // The first restarter finds the session manager already running, the second sees it arrive.
        DesktopRestarter before(*session_, *system_, 10s);
        startSessionManager(c);
        DesktopRestarter after(*session_, *system_, 10s);
        for (DesktopRestarter* restarter : {&after, &before}) {
            ASSERT_TRUE(pumpUntil([&] { return restarter->sessionManager() == c.service; }));
            EXPECT_EQ(restarter->manner(), c.manner);
            auto result = restartThrough(*restarter);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->outcome, RestartResult::Outcome::started) << result->message.toStdString();
        }
        ASSERT_TRUE(pumpUntil([&] { return calls(c.service, c.path, c.method).size() == 2; }));
        EXPECT_EQ(calls(c.service, c.path, c.method)[0], c.expectedArguments);
        EXPECT_TRUE(logindReboots().empty());

        // Once it has gone, the restart falls back to logind.
        stopSessionManager(c.service);
        ASSERT_TRUE(pumpUntil([&] { return after.sessionManager().isEmpty(); }));
        EXPECT_EQ(after.manner(), RestartManner::appsClose);
    }
}

TEST_F(DesktopRestart, WithoutASessionManagerLogindRestarts)
{
    DesktopRestarter restarter(*session_, *system_, 10s);
    EXPECT_EQ(restarter.manner(), RestartManner::appsClose);
    auto result = restartThrough(restarter);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, RestartResult::Outcome::started);
    ASSERT_EQ(logindReboots().size(), 1u);
    EXPECT_EQ(logindReboots()[0], QVariantList{true}) << "Reboot(true)";

    // Without a session bus at all, the same.
    auto noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-session"));
    DesktopRestarter busless(noBus, *system_, 10s);
    EXPECT_EQ(busless.manner(), RestartManner::appsClose);
    result = restartThrough(busless);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, RestartResult::Outcome::started);
    EXPECT_EQ(logindReboots().size(), 2u);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-session"));
}

TEST_F(DesktopRestart, ASessionManagersAnswerSaysWhetherTheSystemRefusedTheUserCancelledOrItFailed)
{
    startSessionManager(gnome);
    struct Case {
        const char* errorName;
        const char* message;
        RestartResult::Outcome outcome;
    } cases[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", "Not now", RestartResult::Outcome::refused},
        // gnome-session's answer when the user presses Cancel in its confirmation: GIO's "cancelled", which
        // GDBus sends under its generic name.
        {"org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19", "Operation was cancelled",
         RestartResult::Outcome::cancelled},
        {"org.gnome.SessionManager.LockedDown", "Logout has been locked down", RestartResult::Outcome::failed},
        // Another of GIO's errors (timed out) is a failure.
        {"org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code24", "Timeout was reached",
         RestartResult::Outcome::failed},
    };
    DesktopRestarter restarter(*session_, *system_, 10s);
    ASSERT_TRUE(pumpUntil([&] { return !restarter.sessionManager().isEmpty(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorName);
        callDBusMock(*session_, gnome.service, gnome.path, "AddMethod",
                     {gnome.interface, gnome.method, "", "",
                      QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')").arg(c.message, c.errorName)});
        auto result = restartThrough(restarter);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_EQ(result->message, QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(logindReboots().empty());
}

TEST_F(DesktopRestart, GnomeSessionIsAskedForItsRebootEvenWhereItKnowsRequestRebootToo)
{
    // Only MATE's session manager, which has no Reboot, is asked for RequestReboot.
    startSessionManager(gnome);
    addMethod(gnome, QStringLiteral("RequestReboot"));
    DesktopRestarter restarter(*session_, *system_, 10s);
    ASSERT_TRUE(pumpUntil([&] { return restarter.sessionManager() == gnome.service; }));
    auto result = restartThrough(restarter);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, RestartResult::Outcome::started);
    EXPECT_EQ(calls(gnome.service, gnome.path, QStringLiteral("Reboot")).size(), 1u);
    EXPECT_TRUE(calls(gnome.service, gnome.path, QStringLiteral("RequestReboot")).empty());
}

TEST_F(DesktopRestart, WithTwoSessionManagersRunningTheFirstInTheRestartersOrderRestarts)
{
    // Plasma's comes before Xfce's, whichever started first.
    startSessionManager(xfce);
    startSessionManager(plasma);
    DesktopRestarter restarter(*session_, *system_, 10s);
    answeredSoFar();
    EXPECT_EQ(restarter.sessionManager(), plasma.service);
    EXPECT_EQ(restarter.manner(), plasma.manner);
    auto result = restartThrough(restarter);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, RestartResult::Outcome::started);
    EXPECT_EQ(calls(plasma.service, plasma.path, plasma.method).size(), 1u);
    EXPECT_TRUE(calls(xfce.service, xfce.path, xfce.method).empty());
    EXPECT_TRUE(logindReboots().empty());
}
