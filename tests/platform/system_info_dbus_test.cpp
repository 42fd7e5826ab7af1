// The host's localized name comes from hostnamed on the system bus, else from the kernel's host name.
// A private bus stands in for the system bus, with a mock hostnamed on it.
#include "QtTestApp.h"
#include "fakes/DBusMock.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "platform/SystemInfo.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace orvytest;

namespace {

const char* hostnamed = "org.freedesktop.hostname1";

// A private bus in place of the system bus, reached through a connection of the test's own that is closed
// when the test ends: nothing of one test's bus is left to the next test in the same process.
class SystemInfoHostName : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtApp();
        ASSERT_TRUE(daemon.ok());
        static int connections = 0;
        connectionName = QStringLiteral("hostnamed-test-%1").arg(++connections);
        bus.emplace(QDBusConnection::connectToBus(QString::fromStdString(daemon.address()), connectionName));
        ASSERT_TRUE(bus->isConnected());
    }
    void TearDown() override
    {
        mock.reset();
        bus.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }

    // A mock hostnamed on the bus whose PrettyHostname is `prettyName`; false when it did not come up.
    bool startMockHostnamed(const std::string& prettyName)
    {
        ChildProcess::Options options;
        options.env["DBUS_SYSTEM_BUS_ADDRESS"] = daemon.address();
        mock = std::make_unique<ChildProcess>(std::vector<std::string> { "/usr/bin/python3", "-m", "dbusmock",
                                                  "--system", hostnamed, "/org/freedesktop/hostname1", hostnamed },
            options);
        const std::vector<std::string> addProperty { "dbus-send", "--bus=" + daemon.address(), "--print-reply",
            std::string("--dest=") + hostnamed, "/org/freedesktop/hostname1", "org.freedesktop.DBus.Mock.AddProperty",
            std::string("string:") + hostnamed, "string:PrettyHostname", "variant:string:" + prettyName };
        // The mock takes a moment to claim its name; adding the property succeeds once it has.
        return waitFor([&] { return runProgram(addProperty).status == 0; }, std::chrono::seconds(30),
            std::chrono::milliseconds(100));
    }

    // Calls the mock hostnamed's own methods (its Mock interface).
    QDBusMessage callMock(const QString& method, const QVariantList& args)
    {
        return callDBusMock(*bus, hostnamed, "/org/freedesktop/hostname1", method, args);
    }

    DBusDaemon daemon;
    QString connectionName;
    std::optional<QDBusConnection> bus;
    std::unique_ptr<ChildProcess> mock;
};

// A hostnamed that names the machine "Alex's Laptop".
class NamedHost : public SystemInfoHostName {
protected:
    void SetUp() override
    {
        SystemInfoHostName::SetUp();
        ASSERT_TRUE(startMockHostnamed("Alex's Laptop"));
    }
};

} // namespace

TEST_F(NamedHost, PrettyHostnameFromHostnamedFollowedAsItChanges)
{
    LinuxSystemInfo info(*bus);
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Alex's Laptop"; }));

    ASSERT_EQ(callMock("UpdateProperties", { hostnamed, QVariantMap { { "PrettyHostname", "Workshop" } } }).type(),
        QDBusMessage::ReplyMessage);
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Workshop"; }));
}

// The RFB server asks for the name on each viewer's thread: hostnamed is still followed on the
// application's thread, and what it said reaches the other threads.
TEST_F(NamedHost, OtherThreadsReadWhatTheApplicationThreadFollows)
{
    LinuxSystemInfo info(*bus);
    auto onViewerThread = [&] {
        QString name;
        std::thread([&] { name = info.localizedHostName(); }).join();
        return name;
    };
    EXPECT_EQ(onViewerThread(), QSysInfo::machineHostName()); // asked first there: nothing known yet
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Alex's Laptop"; }));
    EXPECT_EQ(onViewerThread(), "Alex's Laptop");
}

TEST_F(SystemInfoHostName, EmptyPrettyHostnameOrNoHostnamedFallsBackToTheKernelName)
{
    const std::string kernelName = QSysInfo::machineHostName().toStdString();
    LinuxSystemInfo nobody(*bus);
    EXPECT_EQ(nobody.localizedHostName().toStdString(), kernelName); // nobody answers

    ASSERT_TRUE(startMockHostnamed(""));
    LinuxSystemInfo info(*bus);
    for (const char* pretty : { "Named", "" }) {
        ASSERT_EQ(callMock("UpdateProperties", { hostnamed, QVariantMap { { "PrettyHostname", pretty } } }).type(),
            QDBusMessage::ReplyMessage);
        const std::string expected = *pretty ? pretty : kernelName;
        EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName().toStdString() == expected; })) << expected;
    }
}

// A hostnamed that takes its time: the kernel's name meanwhile, never a wait; its answer when it comes.
TEST_F(NamedHost, AHostnamedThatDoesNotAnswerHoldsNothingUp)
{
    TempDir dir;
    const std::string hung = dir.path() + "/hung";
    const std::string gate = dir.path() + "/gate";
    ASSERT_EQ(callMock("AddMethod", { hostnamed, "Hang", "", "", dbusMockHoldCode(hung, gate) }).type(),
        QDBusMessage::ReplyMessage);
    bus->asyncCall(QDBusMessage::createMethodCall(hostnamed, "/org/freedesktop/hostname1", hostnamed, "Hang"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString::fromStdString(hung)); }, std::chrono::seconds(20)));

    LinuxSystemInfo info(*bus);
    for (int redraw = 0; redraw < 3; ++redraw)
        EXPECT_EQ(info.localizedHostName(), QSysInfo::machineHostName());
    QFile(QString::fromStdString(gate)).open(QIODevice::WriteOnly);
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Alex's Laptop"; }));
}
