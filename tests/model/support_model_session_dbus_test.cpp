// The status poll's session facts from a login manager on a private system bus (dbusmock's logind
// template) that does not answer: the poll goes out at once with the defaults, logind is asked once
// however often the model reads, and its answer, once it comes, is what the next poll reports.
#include "CoreApp.h"
#include "fakes/DBusMock.h"
#include "fakes/ModelHarness.h"
#include "fakes/PumpUntil.h"
#include "orvytest/DBusDaemon.h"
#include "platform/LinuxSessionProbe.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");

} // namespace

TEST(SessionFactsFromLogind, ALogindThatDoesNotAnswerHoldsNothingUp)
{
    ensureCoreApplication();
    orvytest::DBusDaemon bus;
    ASSERT_TRUE(bus.ok());
    orvytest::ChildProcess::Options options;
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address();
    options.stdoutPath = "/dev/null";
    orvytest::ChildProcess logind({ "/usr/bin/python3", "-m", "dbusmock", "--template", "logind" }, options);
    const QString connectionName = QStringLiteral("session-facts-test");
    {
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connectionName);
        ASSERT_TRUE(orvytest::waitFor([&] { return connection.interface()->isServiceRegistered(login1).value(); }));
        const auto call = [&](const QString& method, const QVariantList& args) {
            return callDBusMock(connection, login1, managerPath, method, args);
        };
        ASSERT_EQ(call("AddSession", { "c2", "seat0", quint32(1000), "user", false }).type(), QDBusMessage::ReplyMessage);

        // The mock serves one call at a time: one that waits for the gate keeps every later one waiting.
        orvytest::TempDir dir;
        const std::string hung = dir.path() + "/hung";
        const std::string gate = dir.path() + "/gate";
        ASSERT_EQ(call("AddMethod",
                      { "org.freedesktop.login1.Manager", "Hang", "", "",
                          dbusMockHoldCode(hung, gate) })
                      .type(),
            QDBusMessage::ReplyMessage);
        connection.asyncCall(QDBusMessage::createMethodCall(login1, managerPath, "org.freedesktop.login1.Manager", "Hang"));
        ASSERT_TRUE(orvytest::waitFor([&] { return QFile::exists(QString::fromStdString(hung)); }, 20s));

        LinuxSessionProbe::Options probeOptions;
        probeOptions.display = QStringLiteral(":4711"); // no X: idle 0, no capture
        probeOptions.bus = connection;
        probeOptions.sessionId = QStringLiteral("c2");
        LinuxSessionProbe probe(probeOptions);
        ModelHarness h;
        SupportModel model(h.servicesWith({ .sessionProbe = &probe }));
        h.writeValidConfig();

        for (int poll = 0; poll < 3; ++poll) {
            model.refresh();
            ASSERT_EQ(h.backend.calls.size(), std::size_t(poll + 1)) << "the poll went out";
            EXPECT_TRUE(h.backend.calls.back().query.endsWith("&locked=0")) << "on the console and unlocked until told";
            EXPECT_TRUE(model.onConsole());
        }

        QFile(QString::fromStdString(gate)).open(QIODevice::WriteOnly);
        ASSERT_TRUE(pumpUntil([&] { return !model.onConsole(); })) << "logind's answer is taken when it comes";
        model.refresh();
        EXPECT_TRUE(h.backend.calls.back().query.endsWith("&locked=1")) << "away from the console";

        const auto lookups = dbusMockCalls(call("GetMethodCalls", { "GetSession" })).size();
        EXPECT_EQ(lookups, 1u) << "the session is looked up once, not at every read";
    }
    QDBusConnection::disconnectFromBus(connectionName);
}
