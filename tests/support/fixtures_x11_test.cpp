// The fixtures every display and bus test stands on: each must come up on its own and go away by pid.
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "orvytest/Desktop.h"
#include "orvytest/FreePort.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

using namespace orvytest;

TEST(Fixtures, TwoXvfbsGetTheirOwnDisplaysAndStopByPid)
{
    Xvfb a(320, 200), b(320, 200);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_NE(a.display(), b.display());
    auto info = runProgram({"xdpyinfo", "-display", a.display()});
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("320x200"), std::string::npos);
}

TEST(Fixtures, PrivateDBusDaemonAnswers)
{
    DBusDaemon bus;
    ASSERT_TRUE(bus.ok());
    auto r = runProgram({"dbus-send", "--bus=" + bus.address(), "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    EXPECT_EQ(r.status, 0);
}

TEST(Fixtures, FreePortIsBindableAndStoppedChildIsGone)
{
    int port = freeTcpPort();
    EXPECT_GT(port, 0);
    EXPECT_TRUE(tcpPortIsFree(port));
    ChildProcess sleeper({"sleep", "60"});
    EXPECT_TRUE(sleeper.running());
    auto status = sleeper.stop();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + SIGTERM);
}

TEST(Fixtures, TerminalKeepsEveryKeyTypedIntoIt)
{
    Xvfb display(640, 480);
    ASSERT_TRUE(display.ok());
    WindowManager wm(display.display());
    ASSERT_TRUE(wm.ok());
    Terminal terminal(display.display(), { .geometry = "60x10+20+20" });
    ASSERT_TRUE(terminal.ok());
    ChildProcess::Options onDisplay;
    onDisplay.env["DISPLAY"] = display.display();
    ASSERT_EQ(runProgram({ "xdotool", "mousemove", "100", "60", "click", "1", "type", "a b" }, onDisplay).status, 0);
    ASSERT_EQ(runProgram({ "xdotool", "key", "Return" }, onDisplay).status, 0);
    EXPECT_TRUE(waitFor([&] { return terminal.received() == "a b\r"; })) << terminal.received();
    EXPECT_EQ(runProgram({ "xdotool", "getwindowfocus" }, onDisplay).out, std::to_string(terminal.window()) + "\n");
}

namespace {

// A root property of 32-bit values (windows, numbers), read on a connection of the test's own.
std::vector<uint32_t> rootValues(xcb_connection_t* x11, const char* name)
{
    return propertyValues(x11, xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root, name);
}

bool traySelectionOwned(xcb_connection_t* x11)
{
    auto* atom = xcb_intern_atom_reply(x11, xcb_intern_atom(x11, 0, 19, "_NET_SYSTEM_TRAY_S0"), nullptr);
    auto* owner = atom ? xcb_get_selection_owner_reply(x11, xcb_get_selection_owner(x11, atom->atom), nullptr) : nullptr;
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

// Whether a session bus of the machine's was started for the display: libdbus does so (dbus-launch) for a
// program with a display and no bus address, and keeps the bus's address with the owner of a selection named
// after the user and the machine.
bool machineSessionBusStartedOn(xcb_connection_t* x11)
{
    std::string machine = readFile("/etc/machine-id");
    if (machine.empty())
        machine = readFile("/var/lib/dbus/machine-id");
    const passwd* user = ::getpwuid(::getuid());
    const std::string name = "_DBUS_SESSION_BUS_SELECTION_" + std::string(user ? user->pw_name : "")
        + "_" + machine.substr(0, machine.find('\n'));
    auto* atom = xcb_intern_atom_reply(x11, xcb_intern_atom(x11, 1, uint16_t(name.size()), name.c_str()), nullptr);
    auto* owner = atom && atom->atom != XCB_ATOM_NONE
        ? xcb_get_selection_owner_reply(x11, xcb_get_selection_owner(x11, atom->atom), nullptr)
        : nullptr;
    const bool started = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return started;
}

} // namespace

// A program of a test that has a display but no bus of the test's own finds no session bus: neither the
// desktop's the test run was started from nor one that libdbus would start for the display, with whatever
// services the machine has (a notification server, a tray watcher), outliving the test.
TEST(Fixtures, AProgramWithADisplayButNoBusOfTheTestsFindsNoSessionBus)
{
    Xvfb display(320, 200);
    ASSERT_TRUE(display.ok());
    ChildProcess::Options onDisplay;
    onDisplay.env["DISPLAY"] = display.display();
    onDisplay.stderrPath = "/dev/null";
    EXPECT_NE(runProgram({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.GetId" },
                  onDisplay)
                  .status,
        0);
    xcb_connection_t* x11 = xcb_connect(display.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x11));
    EXPECT_FALSE(machineSessionBusStartedOn(x11));
    xcb_disconnect(x11);
}

// Each window manager of the desktop tests comes up on its own display, focuses the window clicked and
// keeps it focused, listing no window of its own beside it (a wallpaper setter's dialog would take the
// focus, whatever else the machine has installed); those whose bar holds the tray own the tray's selection.
// None reaches the machine's session bus (awesome would answer for notifications there), nor has one started
// for it.
TEST(Fixtures, EveryWindowManagerFocusesTheWindowClickedAndShowsNoWindowOfItsOwn)
{
    using Kind = WindowManager::Kind;
    for (Kind kind : { Kind::openbox, Kind::icewm, Kind::fluxbox, Kind::i3, Kind::awesome, Kind::herbstluftwm,
             Kind::windowMaker, Kind::spectrwm, Kind::mutter }) {
        SCOPED_TRACE(WindowManager::name(kind));
        Xvfb display(1024, 768);
        ASSERT_TRUE(display.ok());
        WindowManager wm(display.display(), kind);
        ASSERT_TRUE(wm.ok());
        xcb_connection_t* x11 = xcb_connect(display.display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(x11));
        if (WindowManager::hasOwnTray(kind)) {
            EXPECT_TRUE(waitFor([&] { return traySelectionOwned(x11); }, std::chrono::seconds(60), std::chrono::milliseconds(50)));
        }
        Terminal terminal(display.display(), { .geometry = "60x10+200+200" });
        ASSERT_TRUE(terminal.ok());
        ChildProcess::Options onDisplay;
        onDisplay.env["DISPLAY"] = display.display();
        const auto listed = [&] { return rootValues(x11, "_NET_CLIENT_LIST"); };
        ASSERT_TRUE(waitFor([&] {
            const auto windows = listed();
            return std::count(windows.begin(), windows.end(), terminal.window()) == 1;
        }, std::chrono::seconds(30)));
        const auto at = [&] {
            auto* geometry = xcb_translate_coordinates_reply(x11,
                xcb_translate_coordinates(x11, terminal.window(), xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root, 40, 40),
                nullptr);
            const std::pair<int, int> point = geometry ? std::pair(int(geometry->dst_x), int(geometry->dst_y)) : std::pair(0, 0);
            std::free(geometry);
            return point;
        }();
        const auto xdotool = [&](const std::vector<std::string>& arguments) {
            std::vector<std::string> argv { "xdotool" };
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return runProgram(argv, onDisplay);
        };
        ASSERT_EQ(
            xdotool({ "mousemove", std::to_string(at.first), std::to_string(at.second), "click", "1" }).status, 0);
        // The window manager focuses the window for the press in its own time: the keys follow once it has.
        const std::string focused = std::to_string(terminal.window()) + "\n";
        EXPECT_TRUE(waitFor([&] { return xdotool({ "getwindowfocus" }).out == focused; }));
        ASSERT_EQ(xdotool({ "type", "ok" }).status, 0);
        EXPECT_TRUE(waitFor([&] { return terminal.received() == "ok"; })) << terminal.received();
        EXPECT_EQ(listed(), std::vector<uint32_t> { uint32_t(terminal.window()) });
        EXPECT_FALSE(machineSessionBusStartedOn(x11));
        xcb_disconnect(x11);
    }
}

// A window manager started where another one ran counts as running only once it does: the one before leaves
// its check property on the root, naming its check window, which is gone.
TEST(Fixtures, AWindowManagerStartedAfterAnotherRunsOnceItHasTakenTheScreen)
{
    Xvfb display(640, 480);
    ASSERT_TRUE(display.ok());
    ASSERT_TRUE(WindowManager(display.display(), WindowManager::Kind::icewm).ok());
    WindowManager second(display.display(), WindowManager::Kind::openbox);
    ASSERT_TRUE(second.ok());
    xcb_connection_t* x11 = xcb_connect(display.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x11));
    const auto check = rootValues(x11, "_NET_SUPPORTING_WM_CHECK");
    ASSERT_EQ(check.size(), 1u);
    auto* alive = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, check[0]), nullptr);
    EXPECT_NE(alive, nullptr);
    std::free(alive);
    xcb_disconnect(x11);
}

// i3 takes the test's configuration for its own: its bar along the top, and no bar of its own that tells of
// errors in the configuration.
TEST(Fixtures, I3ShowsItsBarAlongTheTopAndNoErrorBar)
{
    Xvfb display(1024, 768);
    ASSERT_TRUE(display.ok());
    WindowManager wm(display.display(), WindowManager::Kind::i3);
    ASSERT_TRUE(wm.ok());
    ChildProcess::Options onDisplay;
    onDisplay.env["DISPLAY"] = display.display();
    std::string bar;
    ASSERT_TRUE(waitFor([&] {
        bar = runProgram({ "xdotool", "search", "--onlyvisible", "--class", "i3bar", "getwindowgeometry" }, onDisplay).out;
        return !bar.empty();
    }, std::chrono::seconds(60), std::chrono::milliseconds(50)));
    EXPECT_NE(bar.find("Position: 0,0 "), std::string::npos) << bar;
    EXPECT_EQ(runProgram({ "xdotool", "search", "--class", "i3-nagbar" }, onDisplay).out, "");
}
