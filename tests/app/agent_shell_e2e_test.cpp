// The real agent's shell as a user runs it: one instance per session bus (a second start reopens the first
// and leaves), the autostart entry written at launch, and the relaunch after an upgrade of a temporary
// installation, where the old process ends only once the new one runs, unless the user unit executed it:
// then it ends with status 75 for the unit to start the new one. The agent runs as the test user with a
// session bus of that user, on an Xvfb with a tray.
#include "orvytest/ChildProcess.h"
#include "AgentTestUser.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

using namespace orvytest;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

const std::string kBusName = "com.corvane.orvysupport";

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0644);
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A temporary installation (bin/orvysupport, share/orvysupport/VERSION) the test user can run, a session
// bus of that user and a desktop with a tray.
class InstalledAgent : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = whyAgentCannotRun(); !why.empty())
            GTEST_SKIP() << why;
        desktop = std::make_unique<TestUserDesktop>(1024, 768, 24);
        ASSERT_TRUE(desktop->ok());
        std::filesystem::create_directories(folder() + "/bin");
        std::filesystem::create_directories(folder() + "/share/orvysupport");
        std::filesystem::copy_file(binDir() + "/orvysupport", program());
        ::chmod(program().c_str(), 0755);
        for (const char* part : { "/bin", "/share", "/share/orvysupport" })
            ::chmod((folder() + part).c_str(), 0755);
        writeFile(versionFile(), "1.0.0\n");
    }

    const std::string& folder() const { return desktop->dir.path(); }
    std::string program() const { return folder() + "/bin/orvysupport"; }
    std::string versionFile() const { return folder() + "/share/orvysupport/VERSION"; }
    std::string traceLog() const { return readFile(folder() + "/trace.log"); }

    // The agent as the test user; no configuration is installed, so nothing is polled from a backend.
    // `launcher`: further variables and the program that executes the agent (it gets the agent's path as $0).
    std::unique_ptr<ChildProcess> startAgent(const std::string& name, const std::vector<std::string>& launcher = {})
    {
        ChildProcess::Options options;
        options.stderrPath = folder() + "/" + name + ".err";
        // No system autostart folder holds the package's entry, so the agent writes the user's own.
        std::vector<std::string> command { "XDG_CONFIG_HOME=" + folder() + "/config",
            "XDG_CONFIG_DIRS=" + folder() + "/xdg", "ORVY_MDM_DIR=" + folder(),
            "ORVY_TRACE_LOG=" + folder() + "/trace.log" };
        command.insert(command.end(), launcher.begin(), launcher.end());
        command.push_back(program());
        return std::make_unique<ChildProcess>(desktop->asUser(command), options);
    }

    std::string autostartEntry() const { return folder() + "/config/autostart/com.corvane.orvysupport.desktop"; }

    // Once the agent has written its autostart entry it has read the version it runs and checks for upgrades.
    bool launched() const { return readFile(autostartEntry()).find("Exec=orvysupport") != std::string::npos; }

    // The processes running this installation's program.
    std::vector<pid_t> programProcesses() const
    {
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code error;
            const pid_t pid = std::atoi(entry.path().filename().c_str());
            if (pid > 0 && std::filesystem::read_symlink(entry.path() / "exe", error) == program())
                found.push_back(pid);
        }
        return found;
    }

    // The process id of the bus name's owner, 0 while nobody owns it (asked as the bus's own user).
    pid_t nameOwnerPid()
    {
        const auto reply = runProgram(desktop->asUser({ "dbus-send", "--session", "--print-reply",
                                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + kBusName }),
            quiet(), 10s);
        const auto at = reply.out.find("uint32 ");
        return reply.status == 0 && at != std::string::npos ? pid_t(std::stol(reply.out.substr(at + 7))) : 0;
    }

    bool popoverVisible()
    {
        ChildProcess::Options options = quiet();
        options.env["DISPLAY"] = desktop->display.display();
        return runProgram({ "xdotool", "search", "--onlyvisible", "--name", "^Orvy Help$" }, options, 10s).status == 0;
    }

    static ChildProcess::Options quiet()
    {
        ChildProcess::Options options;
        options.stderrPath = "/dev/null";
        return options;
    }

    std::unique_ptr<TestUserDesktop> desktop;
};

TEST_F(InstalledAgent, ASecondStartReopensTheFirstOnceItHasRunEightSecondsAndLeaves)
{
    auto first = startAgent("first");
    ASSERT_TRUE(waitFor([&] { return nameOwnerPid() > 0; }, 60s)) << readFile(folder() + "/first.err");
    // The desktop's autostart entry for this user is written at launch.
    EXPECT_TRUE(waitFor([&] { return launched(); }));

    // Straight after the first one's launch: the second start leaves at once and nothing opens.
    auto early = startAgent("early");
    EXPECT_EQ(early->waitExit(60s), 0);
    EXPECT_EQ(countOf(traceLog(), "showPopover called (refresh=true)"), 0u);
    EXPECT_FALSE(popoverVisible());

    // Later starts reopen the first one: its popover opens with a refresh.
    int starts = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            auto again = startAgent("again");
            ++starts;
            EXPECT_EQ(again->waitExit(60s), 0);
            return countOf(traceLog(), "showPopover called (refresh=true)") > 0;
        },
        90s, 1s));
    EXPECT_TRUE(waitFor([&] { return popoverVisible(); }, 30s));
    EXPECT_TRUE(first->running());
    first->stop();
}

TEST_F(InstalledAgent, ASecondStartWhoseReopenIsNotAnsweredSaysSoAndFails)
{
    struct Case {
        const char* holder;
        const char* reopen; // the body of the holder's Reopen; none: it has no such method
    } cases[] = {
        { "another program", nullptr },
        { "a hung agent", "import time\ntime.sleep(60)" },
    };
    for (const Case& c : cases) {
        ChildProcess::Options options = quiet();
        options.stdoutPath = "/dev/null";
        ChildProcess holder(desktop->asUser({ "/usr/bin/python3", "-m", "dbusmock", kBusName, "/com/corvane/orvysupport",
                                "com.corvane.orvysupport" }),
            options);
        ASSERT_TRUE(waitFor([&] { return nameOwnerPid() > 0; }, 60s)) << c.holder;
        if (c.reopen) {
            ASSERT_EQ(runProgram(desktop->asUser({ "gdbus", "call", "--session", "--dest", kBusName, "--object-path",
                                     "/com/corvane/orvysupport", "--method", "org.freedesktop.DBus.Mock.AddMethod",
                                     "com.corvane.orvysupport", "Reopen", "", "", c.reopen }),
                          quiet(), 30s)
                          .status,
                0)
                << c.holder;
        }

        auto second = startAgent("second");
        const std::optional<int> status = second->waitExit(60s);
        ASSERT_TRUE(status) << c.holder;
        EXPECT_NE(*status, 0) << c.holder;
        EXPECT_NE(readFile(folder() + "/second.err").find("OrvySupport: the agent's name on the session bus"),
            std::string::npos)
            << c.holder << ": " << readFile(folder() + "/second.err");
        holder.stop();
        ASSERT_TRUE(waitFor([&] { return nameOwnerPid() == 0; }, 30s));
    }
}

// What a program started from a terminal that runs as a user service inherits: the unit's invocation, and
// the process id of the program the unit executed (here the agent's parent).
const std::string kInvocation = "INVOCATION_ID=5f0c2a9e6d1b4f8a9c3e7d2b1a0f4e6c";
const std::vector<std::string> kInheritedFromAUnit = { kInvocation, "/bin/sh", "-c", "SYSTEMD_EXEC_PID=$PPID exec \"$0\"" };
// What the user unit gives the agent it executes (exec keeps the shell's process id).
const std::vector<std::string> kExecutedByTheUnit = { kInvocation, "/bin/sh", "-c", "SYSTEMD_EXEC_PID=$$ exec \"$0\"" };

TEST_F(InstalledAgent, AnUpgradedInstallationReplacesAnAgentStartedOtherwiseWhichEndsOnlyOnceTheNewOneRuns)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        { "started by hand", {} },
        { "started from a terminal a user unit runs", kInheritedFromAUnit },
    };
    for (const auto& [what, launcher] : cases) {
        SCOPED_TRACE(what);
        writeFile(versionFile(), "1.0.0\n");
        std::filesystem::remove(autostartEntry());
        auto old = startAgent("old", launcher);
        ASSERT_TRUE(waitFor([&] { return launched(); }, 60s)) << readFile(folder() + "/old.err");
        const pid_t oldOwner = nameOwnerPid();
        ASSERT_GT(oldOwner, 0);

        writeFile(versionFile(), "1.0.1\n");
        // The check runs every 60 s. Until the old agent ends, watch who owns the name.
        pid_t successor = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                const bool oldRuns = old->running();
                const pid_t owner = nameOwnerPid();
                if (oldRuns && owner > 0 && owner != oldOwner)
                    successor = owner;
                return !oldRuns;
            },
            180s, 50ms))
            << readFile(folder() + "/old.err");
        EXPECT_EQ(old->waitExit(1s), 0);
        ASSERT_GT(successor, 0) << "the new instance held the name before the old one ended";
        EXPECT_EQ(nameOwnerPid(), successor);
        EXPECT_EQ(::kill(successor, 0), 0);
        // It is the same installed program, now in its upgraded version, and not relaunching again.
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(successor) + "/exe"), program());
        ::kill(successor, SIGTERM);
        ASSERT_TRUE(waitFor([&] { return ::kill(successor, 0) != 0 && nameOwnerPid() == 0; }, 30s));
    }
}

TEST_F(InstalledAgent, AnAgentTheUserUnitExecutedEndsWithStatus75OnAnUpgradeAndStartsNoSuccessor)
{
    auto agent = startAgent("unit", kExecutedByTheUnit);
    ASSERT_TRUE(waitFor([&] { return launched(); }, 60s)) << readFile(folder() + "/unit.err");
    ASSERT_GT(nameOwnerPid(), 0);

    writeFile(versionFile(), "1.0.1\n");
    // The check runs every 60 s; the unit, not the agent, starts the installed program.
    const std::optional<int> status = agent->waitExit(180s);
    ASSERT_TRUE(status) << readFile(folder() + "/unit.err");
    EXPECT_EQ(*status, 75);
    EXPECT_EQ(nameOwnerPid(), 0);
    EXPECT_EQ(programProcesses(), std::vector<pid_t> {});
}

} // namespace
