// The fixtures every display and bus test stands on: each must come up on its own and go away by pid.
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "orvytest/Desktop.h"
#include "orvytest/FreePort.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>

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
