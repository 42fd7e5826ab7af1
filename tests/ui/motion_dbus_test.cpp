// The desktop's reduce-motion wish, read from a mock desktop portal on a private session bus.

#include "UiTest.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "ui/design/DesktopMotion.h"
#include "ui/design/LightSweep.h"

#include <QSignalSpy>

#include <cstdlib>

namespace {

using namespace orvytest;
using orvyui::waitUntil;

const std::string kPortal = "org.freedesktop.portal.Desktop";
const std::string kPath = "/org/freedesktop/portal/desktop";
const std::string kSettings = "org.freedesktop.portal.Settings";

// Runs a few lines of python-dbus against the private bus.
bool python(const DBusDaemon& bus, const std::string& script)
{
    ChildProcess::Options options;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    const std::string program = "import dbus\n"
                                "bus = dbus.bus.BusConnection('" + bus.address() + "')\n"
                                "mock = bus.get_object('" + kPortal + "', '" + kPath + "')\n" + script;
    return runProgram({"/usr/bin/python3", "-c", program}, options).status == 0;
}

// A portal whose Read answers enable-animations as the portal does: a variant within a variant.
std::unique_ptr<ChildProcess> startPortal(const DBusDaemon& bus, bool animations)
{
    ChildProcess::Options options;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    auto mock = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", kPortal, kPath, kSettings}, options);
    const std::string value = animations ? "True" : "False";
    const std::string addRead =
        "mock.AddMethod('" + kSettings + "', 'Read', 'ss', 'v', "
        "'ret = dbus.Boolean(" + value + ", variant_level=2) if args[1] == \"enable-animations\" else "
        "dbus.String(\"\", variant_level=2)', dbus_interface='org.freedesktop.DBus.Mock')\n";
    const bool added = waitFor([&] { return python(bus, addRead); }, std::chrono::seconds(30),
                               std::chrono::milliseconds(100));
    return added ? std::move(mock) : nullptr;
}

TEST(DesktopMotionPortal, ReadsTheWishWithoutWaitingAndFollowsItsChanges)
{
    DBusDaemon bus;
    ASSERT_TRUE(bus.ok());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    auto portal = startPortal(bus, false);
    ASSERT_TRUE(portal);

    DesktopMotion& motion = DesktopMotion::shared();
    ASSERT_FALSE(motion.reduceMotion()); // off until the desktop says otherwise
    LightSweep sweep;
    QSignalSpy changed(&motion, &DesktopMotion::changed);
    motion.watchPortal();
    EXPECT_FALSE(motion.reduceMotion()); // the answer comes later, on the event loop
    ASSERT_TRUE(waitUntil([&] { return motion.reduceMotion(); }));
    EXPECT_TRUE(sweep.reduceMotion());
    EXPECT_EQ(changed.count(), 1);

    // Other settings are ignored; the desktop switching animations back on is followed.
    ASSERT_TRUE(python(bus, "mock.EmitSignal('" + kSettings + "', 'SettingChanged', 'ssv', "
                            "['org.gnome.desktop.interface', 'cursor-size', dbus.Int32(48, variant_level=1)], "
                            "dbus_interface='org.freedesktop.DBus.Mock')\n"
                            "mock.EmitSignal('" + kSettings + "', 'SettingChanged', 'ssv', "
                            "['org.gnome.desktop.interface', 'enable-animations', dbus.Boolean(True, variant_level=1)], "
                            "dbus_interface='org.freedesktop.DBus.Mock')\n"));
    ASSERT_TRUE(waitUntil([&] { return !motion.reduceMotion(); }));
    EXPECT_FALSE(sweep.reduceMotion());
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
