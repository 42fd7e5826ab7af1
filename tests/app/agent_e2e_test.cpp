// The whole road of a technician's session through the real agent: the local backend approves a session,
// the agent serves RFB on 5901 and the stream on 5902, a libvncclient viewer authenticates and receives
// the display, and ending the session closes both ports. The agent runs as an ordinary user (root would
// make it the login-window instance, which serves neither port).
#include "orvytest/ChildProcess.h"
#include "orvytest/DevBackend.h"
#include "orvytest/Xvfb.h"
#include "AgentTestUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace orvytest;
using namespace apptest;
using namespace std::chrono_literals;

TEST(AgentEndToEnd, ApprovedSessionIsServedOnTheProductPortsAndEndsWithIt)
{
    if (const auto why = whyAgentCannotRun(); !why.empty())
        GTEST_SKIP() << why;
    if (const auto why = whyProductPortsAreTaken(); !why.empty())
        return skipOrFailUnderCI(why);

    Xvfb display(640, 480);
    ASSERT_TRUE(display.ok());
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777); // the agent runs as the test user and writes its trace log here
    DevBackend backend(dir.path(), kToken);
    ASSERT_TRUE(backend.ok());
    backend.writeConfig(dir.path(), "e2e-device");
    // A copy the test user can reach whatever the permissions of the build folder.
    const std::string agent = dir.path() + "/orvysupport";
    std::filesystem::copy_file(binDir() + "/orvysupport", agent);
    ::chmod(agent.c_str(), 0755);

    const std::string trace = dir.path() + "/trace.log";
    ChildProcess::Options options;
    options.stderrPath = dir.path() + "/agent.err";
    ChildProcess agentProcess(
        asUser(kTestUser,
            { "env", "DISPLAY=" + display.display(), "ORVY_MDM_DIR=" + dir.path(), "ORVY_TRACE_LOG=" + trace, agent }),
        options);

    // The backend lets the technician in without asking this computer.
    backend.control("access-request", R"({"engineer":"Sam Tech","vnc_password":")" + kSessionPassword + R"("})");
    backend.control("approve", "{}");

    auto serving = [] { return !tcpPortIsFree(5901) && !tcpPortIsFree(5902); };
    ASSERT_TRUE(waitFor(serving, 60s)) << readFile(dir.path() + "/agent.err");
    EXPECT_TRUE(viewerReceivesDisplay(5901, kSessionPassword, 640, 480));

    // Live statistics reach the backend while the session runs.
    EXPECT_TRUE(waitFor([&] { return backend.control("state").find("\"live_stats\":{") != std::string::npos; }, 60s));

    backend.control("end", "{}");
    auto closed = [] { return tcpPortIsFree(5901) && tcpPortIsFree(5902); };
    EXPECT_TRUE(waitFor(closed, 60s));

    const std::string requests = backend.control("requests");
    EXPECT_NE(requests.find("/agent/support-status/e2e-device"), std::string::npos);
    agentProcess.stop();
    std::cout << "trace log:\n" << readFile(trace) << "agent log:\n" << readFile(dir.path() + "/agent.err");
}
