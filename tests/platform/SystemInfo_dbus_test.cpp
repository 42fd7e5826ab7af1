// The host's localized name comes from hostnamed on the system bus, else from the kernel's host name.
// A private bus stands in for the system bus, with a mock hostnamed on it.
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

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

} // namespace

TEST(SystemInfoHostName, PrettyHostnameFromHostnamed)
{
    SystemBus system;
    ASSERT_TRUE(system.bus.ok());
    auto mock = startMockHostnamed(system.bus, "Alex's Laptop");
    ASSERT_TRUE(mock);
    EXPECT_EQ(LinuxSystemInfo().localizedHostName().toStdString(), "Alex's Laptop");
}

TEST(SystemInfoHostName, EmptyPrettyHostnameOrNoHostnamedFallsBackToTheKernelName)
{
    SystemBus system;
    ASSERT_TRUE(system.bus.ok());
    const std::string kernelName = QSysInfo::machineHostName().toStdString();
    EXPECT_EQ(LinuxSystemInfo().localizedHostName().toStdString(), kernelName); // nobody answers

    auto mock = startMockHostnamed(system.bus, "");
    ASSERT_TRUE(mock);
    EXPECT_EQ(LinuxSystemInfo().localizedHostName().toStdString(), kernelName);
}
