// The host's localized name comes from hostnamed on the system bus, else from the kernel's host name.
// A private bus stands in for the system bus, with a mock hostnamed on it.
#include "QtTestApp.h"
#include "fakes/DBusMock.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QSysInfo>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace orvytest;

namespace {

const char* hostnamed = "org.freedesktop.hostname1";

// Runs the test's Qt side against `bus` as the system bus (Qt reads the address on first use, and each
// test runs in a process of its own).
struct SystemBus {
    SystemBus()
    {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        if (!QCoreApplication::instance())
            app.emplace(argc, nullptr);
    }
    DBusDaemon bus;
    int argc = 0;
    std::optional<QCoreApplication> app;
};

std::unique_ptr<ChildProcess> startMockHostnamed(const DBusDaemon& bus, const std::string& prettyName)
{
    ChildProcess::Options options;
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address();
    auto mock = std::make_unique<ChildProcess>(std::vector<std::string> { "/usr/bin/python3", "-m", "dbusmock",
                                                   "--system", hostnamed, "/org/freedesktop/hostname1", hostnamed },
        options);
    const std::vector<std::string> addProperty { "dbus-send", "--bus=" + bus.address(), "--print-reply",
        std::string("--dest=") + hostnamed, "/org/freedesktop/hostname1", "org.freedesktop.DBus.Mock.AddProperty",
        std::string("string:") + hostnamed, "string:PrettyHostname", "variant:string:" + prettyName };
    // The mock takes a moment to claim its name; adding the property succeeds once it has.
    bool added = waitFor(
        [&] { return runProgram(addProperty).status == 0; }, std::chrono::seconds(30), std::chrono::milliseconds(100));
    return added ? std::move(mock) : nullptr;
}

// Calls the mock hostnamed's own methods (its Mock interface) on `bus`.
QDBusMessage callMock(const DBusDaemon& bus, const QString& method, const QVariantList& args)
{
    const QString address = QString::fromStdString(bus.address());
    return callDBusMock(QDBusConnection::connectToBus(address, address), hostnamed, "/org/freedesktop/hostname1", method, args);
}

// A hostnamed that names the machine "Alex's Laptop".
class NamedHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.bus.ok());
        mock = startMockHostnamed(system.bus, "Alex's Laptop");
        ASSERT_TRUE(mock);
    }

    SystemBus system;
    std::unique_ptr<ChildProcess> mock;
};

} // namespace

TEST_F(NamedHost, PrettyHostnameFromHostnamedFollowedAsItChanges)
{
    LinuxSystemInfo info;
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Alex's Laptop"; }));

    ASSERT_EQ(callMock(system.bus, "UpdateProperties", { hostnamed, QVariantMap { { "PrettyHostname", "Workshop" } } }).type(),
        QDBusMessage::ReplyMessage);
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Workshop"; }));
}

// The RFB server asks for the name on each viewer's thread: hostnamed is still followed on the
// application's thread, and what it said reaches the other threads.
TEST_F(NamedHost, OtherThreadsReadWhatTheApplicationThreadFollows)
{
    LinuxSystemInfo info;
    auto onViewerThread = [&] {
        QString name;
        std::thread([&] { name = info.localizedHostName(); }).join();
        return name;
    };
    EXPECT_EQ(onViewerThread(), QSysInfo::machineHostName()); // asked first there: nothing known yet
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Alex's Laptop"; }));
    EXPECT_EQ(onViewerThread(), "Alex's Laptop");
}

TEST(SystemInfoHostName, EmptyPrettyHostnameOrNoHostnamedFallsBackToTheKernelName)
{
    SystemBus system;
    ASSERT_TRUE(system.bus.ok());
    const std::string kernelName = QSysInfo::machineHostName().toStdString();
    LinuxSystemInfo nobody;
    EXPECT_EQ(nobody.localizedHostName().toStdString(), kernelName); // nobody answers

    auto mock = startMockHostnamed(system.bus, "");
    ASSERT_TRUE(mock);
    LinuxSystemInfo info;
    for (const char* pretty : { "Named", "" }) {
        ASSERT_EQ(callMock(system.bus, "UpdateProperties", { hostnamed, QVariantMap { { "PrettyHostname", pretty } } }).type(),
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
    ASSERT_EQ(callMock(system.bus, "AddMethod",
                  { hostnamed, "Hang", "", "",
                      dbusMockHoldCode(hung, gate) })
                  .type(),
        QDBusMessage::ReplyMessage);
    const QString address = QString::fromStdString(system.bus.address());
    QDBusConnection::connectToBus(address, address).asyncCall(QDBusMessage::createMethodCall(hostnamed, "/org/freedesktop/hostname1", hostnamed, "Hang"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString::fromStdString(hung)); }, std::chrono::seconds(20)));

    LinuxSystemInfo info;
    for (int redraw = 0; redraw < 3; ++redraw)
        EXPECT_EQ(info.localizedHostName(), QSysInfo::machineHostName());
    QFile(QString::fromStdString(gate)).open(QIODevice::WriteOnly);
    EXPECT_TRUE(pumpUntil([&] { return info.localizedHostName() == "Alex's Laptop"; }));
}
