// The restart page's command against a login manager on a private system bus (dbusmock's logind
// template): accepted, and refused by its authorisation.
#include "CoreApp.h"
#include "fakes/DBusMock.h"
#include "fakes/ModelHarness.h"
#include "orvytest/DBusDaemon.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");

// Builds on ModelHarness with its own bus daemon and a model, vault, whose restarter talks to a
// mocked logind. Members are built in declaration order, so bus must come before connection, which
// reads its address, and connection before logind and vault.
struct LogindRestartHarness : ModelHarness {
    LogindRestartHarness()
    {
        ensureCoreApplication();
        // The wait on login1's registration keeps restartNow from reaching a bus where nothing
        // answers yet.
        mock = startDBusMock(bus.address(), { "--template", "logind" });
        EXPECT_TRUE(orvytest::waitFor([&] { return connection.interface()->isServiceRegistered(login1).value(); }));
    }
    ~LogindRestartHarness()
    {
        // Runs in the destructor body, so both steps happen before bus, the daemon, is destroyed
        // with the other members.
        QDBusConnection::disconnectFromBus(connectionName);
        mock.reset();
    }
    // Makes the login manager's Reboot refuse as an authorisation that said no.
    void refuseReboot()
    {
        // dbusmock's AddMethod replaces Reboot (one boolean in, nothing out) with code that raises
        // AccessDenied; the second test expects that error to become the permission text.
        const QDBusMessage reply = callDBusMock(connection, login1, managerPath, "AddMethod",
            { "org.freedesktop.login1.Manager", "Reboot", "b", "",
                "raise dbus.exceptions.DBusException('Access denied', name='org.freedesktop.DBus.Error.AccessDenied')" });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    }
    bool waitForOutcome()
    {
        // Pumps events in 20 ms slices so the asynchronous reply gets delivered, and yields
        // waitFor's result, false if restarting never clears.
        return orvytest::waitFor([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return !vault.restarting.get();
        });
    }

    orvytest::DBusDaemon bus;
    std::unique_ptr<orvytest::ChildProcess> mock;
    // The harness address in the name gives each live harness its own connection.
    QString connectionName = QStringLiteral("model-restart-%1").arg(quintptr(this));
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connectionName);
    LogindRestarter logind { connection, 10s };
    SupportModel vault { servicesWith({ .restarter = &logind }) };
};

} // namespace

TEST(RestartThroughLogind, AcceptedRestartIsRecorded)
{
    LogindRestartHarness h;
    ASSERT_TRUE(h.bus.ok());
    h.vault.restartNow();
    // Still restarting right after the call, because the reply only arrives through the event
    // loop.
    EXPECT_TRUE(h.vault.restarting.get());
    ASSERT_TRUE(h.waitForOutcome());
    EXPECT_FALSE(h.vault.restartError.get());
    EXPECT_EQ(h.defaults.date("restartRequestedAt"), h.scheduler.now());
}

TEST(RestartThroughLogind, RefusalShowsThePermissionText)
{
    LogindRestartHarness h;
    ASSERT_TRUE(h.bus.ok());
    h.refuseReboot();
    h.vault.restartNow();
    ASSERT_TRUE(h.waitForOutcome());
    EXPECT_EQ(h.vault.restartError.get(),
        std::optional<QString>(QStringLiteral("The system blocked the request: restarting this computer needs an "
                                              "administrator's approval. Try again and approve it when asked, or ask "
                                              "your IT team.")));
    // A refused restart stores no request date.
    EXPECT_FALSE(h.defaults.value("restartRequestedAt").isValid());
}
