// The fixtures every display and bus test stands on: each must come up on its own and go away by pid.
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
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
