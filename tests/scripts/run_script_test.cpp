// scripts/run on a copy of the checkout's layout whose install, build and programs only note that they ran.
#include "orvytest/ChildProcess.h"
#include "orvytest/TestUser.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace orvytest;
using namespace std::chrono_literals;

namespace {

void writeScript(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << text;
    ::chmod(path.c_str(), 0755);
}

TEST(RunScript, AsRootItSaysTheAgentRunsAsTheDesktopUserAndStartsNothing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the refusal is for root";
    TempDir checkout;
    const std::string ran = checkout.path() + "/ran";
    for (const char* step : { "scripts/install-deps", "scripts/build", "build/bin/orvy-devbackend", "build/bin/orvysupport" })
        writeScript(checkout.path() + "/" + step, "echo " + std::string(step) + " >>'" + ran + "'\n");
    std::filesystem::copy_file(std::string(ORVY_SCRIPTS_DIR) + "/run", checkout.path() + "/scripts/run");

    TempDir noConfiguration; // so the stand-in backend would be started too
    ChildProcess::Options options;
    options.env["ORVY_MDM_DIR"] = noConfiguration.path();
    options.stderrPath = checkout.path() + "/err";
    ChildProcess run({ "bash", checkout.path() + "/scripts/run" }, options);
    const std::optional<int> status = run.waitExit(std::chrono::seconds(30));

    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(readFile(checkout.path() + "/err").find("The agent runs as the desktop user"), std::string::npos)
        << readFile(checkout.path() + "/err");
    EXPECT_EQ(readFile(ran), "");
}

bool processGone(const std::string& pidFile)
{
    const std::string pid = readFile(pidFile);
    return !pid.empty() && waitFor([&] { return ::kill(std::stoi(pid), 0) != 0; }, 20s);
}

// Without a configuration the script runs the agent against the backend stand-in, whose folder holds the
// stand-in's token. However the script ends, the folder goes and the stand-in and the agent stop. Run as the
// desktop user (the test user when the tests run as root).
TEST(RunScript, TheStandInsFolderGoesAndItsProgramsStopHoweverTheScriptEnds)
{
    if (::getuid() == 0 && !::getpwnam(kTestUser))
        GTEST_SKIP() << "as root the script runs as the test user " << kTestUser << " (the test script creates it)";
    struct Case {
        const char* what;
        std::string agentEnd; // the stand-in agent's last command
        int signal;           // once the agent runs: Ctrl-C's to the whole group, or another to the script alone
        std::optional<int> status;
    } cases[] = {
        { "the agent ends", "exit 0", 0, 0 },
        { "the agent fails", "exit 3", 0, 3 },
        { "Ctrl-C", "exec sleep 600", SIGINT, 130 },
        { "a signal to the script", "exec sleep 600", SIGTERM, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir checkout;
        ::chmod(checkout.path().c_str(), 0777);
        const std::string at = checkout.path();
        for (const char* step : { "scripts/install-deps", "scripts/build" })
            writeScript(at + "/" + step, "exit 0\n");
        // The stand-in prints its port, as the real one does, and stays.
        writeScript(at + "/build/bin/orvy-devbackend", "echo 4242\necho $$ >'" + at + "/backend.pid'\nexec sleep 600\n");
        writeScript(at + "/build/bin/orvysupport",
            "cp \"$ORVY_MDM_DIR/support.json\" '" + at + "/support.json'\necho \"$ORVY_MDM_DIR\" >'" + at
                + "/folder'\necho $$ >'" + at + "/agent.pid'\n" + c.agentEnd + "\n");
        std::filesystem::copy_file(std::string(ORVY_SCRIPTS_DIR) + "/run", at + "/scripts/run");
        for (const char* folder : { "/scripts", "/build", "/build/bin" })
            ::chmod((at + folder).c_str(), 0755);

        TempDir noConfiguration;
        std::vector<std::string> command { "env", "ORVY_MDM_DIR=" + noConfiguration.path() + "/none", "bash",
            at + "/scripts/run" };
        ChildProcess::Options options;
        options.stdoutPath = at + "/out";
        options.stderrPath = at + "/err";
        ChildProcess run(::getuid() == 0 ? asUser(kTestUser, command) : command, options);

        ASSERT_TRUE(waitFor([&] { return !readFile(at + "/agent.pid").empty(); }, 30s)) << readFile(at + "/err");
        const std::string folder = readFile(at + "/folder").substr(0, readFile(at + "/folder").find('\n'));
        EXPECT_NE(readFile(at + "/support.json").find("\"support_token\""), std::string::npos);
        if (c.signal)
            ::kill(c.signal == SIGINT ? -run.pid() : run.pid(), c.signal);
        const std::optional<int> status = run.waitExit(30s);
        ASSERT_TRUE(status) << readFile(at + "/err");
        if (c.status) {
            EXPECT_EQ(*status, *c.status) << readFile(at + "/err");
        }
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
        EXPECT_TRUE(processGone(at + "/backend.pid"));
        EXPECT_TRUE(processGone(at + "/agent.pid"));
    }
}

} // namespace
