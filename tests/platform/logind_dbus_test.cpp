// The login manager on a private system bus (dbusmock's logind template): the session's lock and
// console state, and the restart with its success, refusal and failure.
#include "QtTestApp.h"

#include "fakes/DBusMock.h"
#include "orvytest/DBusDaemon.h"
#include "platform/LogindSession.h"
#include "platform/SystemRestarter.h"
#include "platform/WakeSignal.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
// dbusmock's own control interface on the manager object: the tests use it to add sessions,
// replace methods, update properties, emit signals and read the calls it recorded.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Each test gets a private bus running dbusmock's logind template and a named connection to it.
// SetUp returns only once the login manager's name is registered, so no test can race the mock's
// start-up.
class LogindMock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtApp();
        ASSERT_TRUE(bus_.ok());
        mock_ = startDBusMock(bus_.address(), {"--template", "logind"});
        // Qt hands back an existing connection when a name is reused, so a counter gives every
        // test a fresh name: logind-test-1, logind-test-2 and so on.
        static int connections = 0;
        connectionName_ = QStringLiteral("logind-test-%1").arg(++connections);
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), connectionName_));
        ASSERT_TRUE(connection_->isConnected());
        ASSERT_TRUE(orvytest::waitFor([&] { return connection_->interface()->isServiceRegistered(login1).value(); }));
    }
    void TearDown() override
    {
        // The handle is dropped before the named connection is closed, and the mock is stopped
        // last.
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        mock_.reset();
    }

    // Blocks for up to 10 s. Anything other than a reply is recorded as a non-fatal failure that
    // names the method and the error, and the reply is returned either way so callers can read its
    // arguments.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        auto message = QDBusMessage::createMethodCall(login1, path, interface, method);
        message.setArguments(args);
        QDBusMessage reply = connection_->call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    void addSession(const QString& id, bool active)
    {
        // The arguments are session id, seat, uid 1000, user name and active flag. As the cases
        // below show, the active flag becomes the state's onConsole.
        call(managerPath, mockInterface, "AddSession", {id, "seat0", quint32(1000), "user", active});
    }
    // Replaces a method of the login manager with the given Python body.
    void replaceManagerMethod(const QString& name, const QString& in, const QString& out, const QString& code)
    {
        call(managerPath, mockInterface, "AddMethod", {managerInterface, name, in, out, code});
    }
    // The restarter gets a 10 s call time-out and lives until the pump ends. The callback firing
    // inside restart() would be a failure. If pumpUntil gives up, the result comes back empty and
    // callers assert on it.
    std::optional<RestartResult> restartThrough(QDBusConnection bus)
    {
        std::optional<RestartResult> result;
        LogindRestarter restarter(bus, 10s);
        restarter.restart([&result](const RestartResult& r) { result = r; });
        EXPECT_FALSE(result) << "the outcome must come from the event loop";
        pumpUntil([&] { return result.has_value(); });
        return result;
    }

    orvytest::DBusDaemon bus_;
    std::unique_ptr<orvytest::ChildProcess> mock_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> connection_;
};

} // namespace

TEST_F(LogindMock, LockAndConsoleComeFromOurSessionAndAreKept)
{
    addSession("c1", true);
    addSession("c2", false);
    addSession("c3", true);
    call("/org/freedesktop/login1/session/c3", "org.freedesktop.login1.Session", "SetLockedHint", {true});

    // LoginSessionState reads as {onConsole, locked}. c1 is active and unlocked, c2 is inactive,
    // and c3 is active with its locked hint set.
    struct Case {
        QString sessionId;
        LoginSessionState state;
        bool known;
    } cases[] = {
        {"c1", {true, false}, true},
        {"c2", {false, false}, true},
        {"c3", {true, true}, true},
        {"unknown", {true, false}, false},  // logind knows no such session: on console, unlocked
    };
    for (const auto& c : cases) {
        LogindSession session(*connection_, c.sessionId);
        // The constructor does not block: before any event is processed, every session reads as
        // the default, on console and unlocked.
        EXPECT_EQ(session.state(), (LoginSessionState{true, false})) << "nothing is waited for";
        // An unknown session never answers, so there is nothing to pump for and the default must
        // stand.
        if (c.known) {
            ASSERT_TRUE(pumpUntil([&] { return session.answered(); })) << c.sessionId.toStdString();
        }
        EXPECT_EQ(session.state(), c.state) << c.sessionId.toStdString();
    }

    // Changes come in as logind announces them.
    LogindSession first(*connection_, "c1");
    ASSERT_TRUE(pumpUntil([&] { return first.answered(); }));
    call("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "SetLockedHint", {true});
    EXPECT_TRUE(pumpUntil([&] { return first.state().locked; }));
    // A property change pushed by the mock, not a method of the session, turns Active off.
    call("/org/freedesktop/login1/session/c1", mockInterface, "UpdateProperties",
         {"org.freedesktop.login1.Session", QVariantMap{{"Active", false}}});
    EXPECT_TRUE(pumpUntil([&] { return !first.state().onConsole; }));

    // The last answer stands when logind goes away.
    mock_.reset();
    // Waits for the name to vanish, then processes events once more so that any late notification
    // is handled. The state must still be the last one reported: {false, true}.
    ASSERT_TRUE(pumpUntil([&] { return !connection_->interface()->isServiceRegistered(login1).value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.state(), (LoginSessionState{false, true}));
}

TEST_F(LogindMock, WithoutASessionIdOurProcessIsAskedFor)
{
    addSession("c2", false);
    // With no session id, the session is resolved through GetSessionByPID, which is replaced to
    // take a uid-typed argument ("u") and return c2's object path ("o").
    replaceManagerMethod("GetSessionByPID", "u", "o", "ret = '/org/freedesktop/login1/session/c2'");
    LogindSession session(*connection_, {});
    ASSERT_TRUE(pumpUntil([&] { return session.answered(); }));
    EXPECT_EQ(session.state(), (LoginSessionState{false, false}));
}

TEST_F(LogindMock, RestartAskedWithInteractiveAuthorisation)
{
    auto result = restartThrough(*connection_);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, RestartResult::Outcome::started);

    // Reads the mock's record of Reboot calls, one argument list per call. Exactly one call, whose
    // single argument is true, asks for interactive authorisation.
    const auto reboots = dbusMockCalls(call(managerPath, mockInterface, "GetMethodCalls", {"Reboot"}));
    ASSERT_EQ(reboots.size(), 1u);
    ASSERT_EQ(reboots[0].size(), 1);
    EXPECT_TRUE(reboots[0][0].toBool()) << "Reboot(true)";
}

TEST_F(LogindMock, RefusalAndFailureAreToldApart)
{
    struct Case {
        const char* errorName;
        RestartResult::Outcome outcome;
    } cases[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", RestartResult::Outcome::refused},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", RestartResult::Outcome::refused},
        {"org.freedesktop.login1.OperationInProgress", RestartResult::Outcome::failed},
    };
    for (const auto& c : cases) {
        // Each round replaces Reboot so that it raises a D-Bus error with that name. The two
        // authorisation errors count as refused, any other as failed, and the error text becomes
        // the result's message.
        replaceManagerMethod("Reboot", "b", "",
                             QStringLiteral("raise dbus.exceptions.DBusException('Not now, said %1', name='%1')").arg(c.errorName));
        auto result = restartThrough(*connection_);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome) << c.errorName;
        EXPECT_EQ(result->message, QStringLiteral("Not now, said %1").arg(c.errorName));
    }
}

TEST_F(LogindMock, WakeIsToldForTheLoginManagersPrepareForSleepFalseOnly)
{
    LogindWakeSignal wake(*connection_);
    int wakes = 0;
    wake.setOnWake([&] { ++wakes; });
    // The same signal from anyone but the login manager is not a wake.
    auto impostor = QDBusMessage::createSignal(managerPath, managerInterface, "PrepareForSleep");
    impostor << false;
    ASSERT_TRUE(connection_->send(impostor));
    // true means going to sleep and must not count; only the two false emissions should.
    call(managerPath, mockInterface, "EmitSignal", {managerInterface, "PrepareForSleep", "b", QVariantList{true}});
    call(managerPath, mockInterface, "EmitSignal", {managerInterface, "PrepareForSleep", "b", QVariantList{false}});
    ASSERT_TRUE(pumpUntil([&] { return wakes > 0; }));
    call(managerPath, mockInterface, "EmitSignal", {managerInterface, "PrepareForSleep", "b", QVariantList{false}});
    ASSERT_TRUE(pumpUntil([&] { return wakes > 1; }));
    EXPECT_EQ(wakes, 2);
}

TEST(LogindWithoutBus, OnConsoleUnlockedAndRestartFails)
{
    ensureQtApp();
    // Connecting to a missing socket yields a disconnected connection, yet its name stays taken
    // until disconnectFromBus at the end.
    auto noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    EXPECT_EQ(LogindSession(noBus, "c1").state(), (LoginSessionState{true, false}));

    std::optional<RestartResult> result;
    // A temporary restarter with its default time-out. Even with no bus, the failure arrives
    // through the event loop and not inside restart().
    LogindRestarter(noBus).restart([&result](const RestartResult& r) { result = r; });
    EXPECT_FALSE(result);
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, RestartResult::Outcome::failed);

    // A bus without a login manager: the same answer, within the call's time-out.
    orvytest::DBusDaemon bus;
    ASSERT_TRUE(bus.ok());
    auto empty = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("empty-bus"));
    ASSERT_TRUE(empty.isConnected());
    // A bus where nothing owns the login manager's name still reads as the default state at once.
    EXPECT_EQ(LogindSession(empty, "c1").state(), (LoginSessionState{true, false}));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    QDBusConnection::disconnectFromBus(QStringLiteral("empty-bus"));
}
