// The agent program's process modes, run as a child: the capture probe, the command line's answers and the
// login-window instance.
#include "orvytest/ChildProcess.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvytest;
using namespace std::chrono_literals;

namespace {
// Path of the built agent program, which every test here runs as a child process.
std::string agent() { return binDir() + "/orvysupport"; }
} // namespace

TEST(AgentProcess, CaptureProbePrintsOneLineAtAnyArgumentPosition)
{
    Xvfb x(320, 240);
    ASSERT_TRUE(x.ok());
    // The probe flag is placed first, between unknown flags, and last; each position must give the
    // same answers, so other arguments are not rejected when it is present.
    const std::vector<std::vector<std::string>> argumentLists = {
        { "--sr-check" }, { "-x", "--sr-check", "-y" }, { "a", "b", "--sr-check" } };
    for (const auto& arguments : argumentLists) {
        std::vector<std::string> argv { agent() };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // With DISPLAY pointing at the Xvfb the probe reports that it can capture, as "1\n" on
        // standard output.
        ChildProcess::Options withDisplay;
        withDisplay.env["DISPLAY"] = x.display();
        auto shown = runProgram(argv, withDisplay);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.out, "1\n");

        // With both display variables removed the exit status is still 0, so only the printed
        // "0\n" tells the caller that capture is unavailable.
        ChildProcess::Options noDisplay;
        noDisplay.unsetEnv = { "DISPLAY", "WAYLAND_DISPLAY" };
        auto hidden = runProgram(argv, noDisplay);
        EXPECT_EQ(hidden.status, 0);
        EXPECT_EQ(hidden.out, "0\n");
    }
}

TEST(AgentProcess, CaptureProbeAnswersNoInAWaylandSessionThoughXwaylandCouldBeRead)
{
    Xvfb x(320, 240); // plays Xwayland
    ASSERT_TRUE(x.ok());
    // Each Wayland marker is set alone on top of a readable X display, so either one by itself
    // must turn the answer into "0\n".
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>> {
             { "XDG_SESSION_TYPE", "wayland" }, { "WAYLAND_DISPLAY", "wayland-0" } }) {
        ChildProcess::Options wayland;
        wayland.env["DISPLAY"] = x.display();
        wayland.env[name] = value;
        auto answer = runProgram({ agent(), "--sr-check" }, wayland);
        EXPECT_EQ(answer.status, 0) << name;
        EXPECT_EQ(answer.out, "0\n") << name;
    }
}

// Each answer ends the program at once: run as root without a display, anything that started would be the
// login-window instance, which keeps running until it is stopped.
TEST(AgentProcess, CommandLineAnswersAndEndsBeforeAnyInstanceStarts)
{
    // Expected as the whole standard output of --help and as the end of standard error after an
    // unknown argument.
    const std::string usage = "Usage: orvysupport [--help | --version | --sr-check]\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string errStart; // standard error begins with it and, when empty, is empty
    } cases[] = {
        { { "--help" }, 0, usage, "" },
        { { "--version" }, 0, "orvysupport " ORVY_VERSION "\n", "" },
        { { "--verbose" }, 2, "", "orvysupport: unknown argument '--verbose'\n" + usage },
        { { "--version", "-display", ":1" }, 2, "", "orvysupport: unknown argument '-display'\n" + usage },
        { { "-session", "10d2e7c3a1_1700000000_1" }, 0, "", "orvysupport: started from a saved desktop session" },
    };
    // Each case gets a fresh folder, so one run's trace log and standard error cannot show up in
    // the next case's checks.
    for (const Case& c : cases) {
        TempDir dir;
        ChildProcess::Options options;
        options.unsetEnv = { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" };
        // An empty folder as ORVY_MDM_DIR leaves the agent without any configuration.
        options.env["ORVY_MDM_DIR"] = dir.path();
        options.env["ORVY_TRACE_LOG"] = dir.path() + "/trace.log";
        options.stderrPath = dir.path() + "/err";
        std::vector<std::string> argv { agent() };
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto run = runProgram(argv, options);
        const std::string err = readFile(dir.path() + "/err");
        EXPECT_EQ(run.status, c.status) << argv[1] << "\n" << err;
        // An empty expectation means standard output must be exactly empty; otherwise only the
        // prefix is compared, so for --version the text after the version line is ignored.
        if (c.out.empty())
            EXPECT_EQ(run.out, "") << argv[1];
        else
            EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << argv[1];
        if (c.errStart.empty())
            EXPECT_EQ(err, "") << argv[1];
        else
            EXPECT_EQ(err.substr(0, c.errStart.size()), c.errStart) << argv[1];
    }
}

TEST(AgentProcess, RootWithoutDisplayRunsTheLoginWindowInstanceAndKeepsRunning)
{
    // Skips instead of failing, since a non-root run cannot start this instance.
    if (::getuid() != 0)
        GTEST_SKIP() << "the login-window instance is the one that runs as root";
    TempDir dir;
    ChildProcess::Options options;
    options.unsetEnv = { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" };
    options.env["ORVY_MDM_DIR"] = dir.path(); // no configuration: nothing is polled
    options.env["ORVY_TRACE_LOG"] = dir.path() + "/trace.log";
    options.stdoutPath = dir.path() + "/out";
    options.stderrPath = dir.path() + "/err";
    // Started with no arguments, so the agent chooses its mode only from the user and the
    // environment.
    ChildProcess instance({ agent() }, options);

    const std::string line = "OrvySupport: login-window instance started (bridge only)\n";
    // Polls the standard error file for up to 30 s until the start line appears, and prints the
    // file if it never does.
    ASSERT_TRUE(waitFor([&] { return readFile(dir.path() + "/err").find(line) != std::string::npos; }, 30s))
        << readFile(dir.path() + "/err");
    // It stays up: the process only ends from outside.
    EXPECT_FALSE(waitFor([&] { return !instance.running(); }, 2s));
    instance.stop();
    // After the stop, standard error must hold exactly the start line and standard output nothing,
    // so any other output fails the test.
    EXPECT_EQ(readFile(dir.path() + "/err"), line);
    EXPECT_EQ(readFile(dir.path() + "/out"), "");
}
