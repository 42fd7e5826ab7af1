// The probe switch, the rest of the command line, the user unit's mark and the environment repair, read
// before any application object exists.
#include "orvytest/ScopedEnv.h"
#include "shell/ProcessEntry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

const char* const kNames[] = { "HOME", "USER", "LOGNAME", "SUDO_USER", "SUDO_UID", "SUDO_GID", "SUDO_COMMAND" };

void setEnvironment(const Env& env)
{
    for (const char* name : kNames) {
        auto it = env.find(name);
        if (it != env.end() && it->second)
            ::setenv(name, it->second->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

Env currentEnvironment()
{
    Env env;
    for (const char* name : kNames) {
        const char* value = std::getenv(name);
        env[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    return env;
}

struct RepairCase {
    const char* what;
    std::optional<PasswordEntry> entry;
    Env before;
    Env after;
};

const Env kSudoRoot = { { "HOME", "/root" }, { "USER", "root" }, { "LOGNAME", "root" }, { "SUDO_USER", "ann" },
    { "SUDO_UID", "1000" }, { "SUDO_GID", "1000" }, { "SUDO_COMMAND", "/bin/agent" } };
const Env kRepaired = { { "HOME", "/home/ann" }, { "USER", "ann" }, { "LOGNAME", "ann" }, { "SUDO_USER", {} },
    { "SUDO_UID", {} }, { "SUDO_GID", {} }, { "SUDO_COMMAND", {} } };

} // namespace

TEST(ProcessEntry, ProbeSwitchIsFoundAtAnyPosition)
{
    const char* first[] = { "agent", "--sr-check", "x" };
    const char* last[] = { "agent", "x", "--sr-check" };
    const char* none[] = { "agent", "--sr-checks", "sr-check" };
    EXPECT_TRUE(hasCaptureProbeSwitch(3, first));
    EXPECT_TRUE(hasCaptureProbeSwitch(3, last));
    EXPECT_FALSE(hasCaptureProbeSwitch(3, none));
    EXPECT_FALSE(hasCaptureProbeSwitch(1, first));
}

TEST(ProcessEntry, CommandLineTable)
{
    using enum CommandLineRequest;
    struct Case {
        std::vector<const char*> arguments;
        CommandLineRequest request;
        std::string refused;
    } cases[] = {
        { {}, runAgent, "" },
        { { "--help" }, help, "" },
        { { "-h" }, help, "" },
        { { "--version" }, version, "" },
        { { "--version", "--help" }, help, "" },
        { { "--sr-check" }, runAgent, "" }, // the probe is chosen before
        // A session saved by an earlier agent restarts it with the toolkit's option, in either form.
        { { "-session", "10d2e7c3a1_1700000000_1" }, restoredSession, "" },
        { { "--session", "10d2e7c3a1_1700000000_1" }, restoredSession, "" },
        { { "-session", "id", "--version" }, version, "" },
        // Everything else is refused, wherever it stands, the toolkit's own options included.
        { { "--verbose" }, misuse, "--verbose" },
        { { "--help", "--versions" }, misuse, "--versions" },
        { { "-display", ":1" }, misuse, "-display" },
        { { "-platform", "offscreen" }, misuse, "-platform" },
        { { "-session" }, misuse, "-session" },
        { { "show" }, misuse, "show" },
        { { "" }, misuse, "" },
        { { "--" }, misuse, "--" },
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv { "orvysupport" };
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine read = readCommandLine(int(argv.size()), argv.data());
        std::string shown;
        for (const char* argument : c.arguments)
            shown += std::string(" '") + argument + "'";
        EXPECT_EQ(read.request, c.request) << shown;
        EXPECT_EQ(read.refused, c.refused) << shown;
    }
}

TEST(ProcessEntry, TheUserUnitIsKnownByItsInvocationIdAndOurOwnProcessId)
{
    const std::string invocation = "0f4d3c1e8b2a4c6d9e7f1a2b3c4d5e6f";
    const std::string ours = std::to_string(::getpid());
    struct Case {
        const char* what;
        std::optional<std::string> invocation, execPid;
        bool byUnit;
    } cases[] = {
        { "outside any unit", std::nullopt, std::nullopt, false },
        { "executed by the unit", invocation, ours, true },
        { "an empty invocation", "", ours, false },
        { "no invocation", std::nullopt, ours, false },
        // Inherited from a unit that started another program (a terminal run as a user service).
        { "the unit executed another process", invocation, std::to_string(::getpid() + 1), false },
        { "the unit's older systemd sets no process id", invocation, std::nullopt, false },
    };
    for (const Case& c : cases) {
        orvytest::ScopedEnv env("INVOCATION_ID", c.invocation);
        orvytest::ScopedEnv pid("SYSTEMD_EXEC_PID", c.execPid);
        EXPECT_EQ(runByUserUnit(), c.byUnit) << c.what;
    }
}

TEST(ProcessEntry, EnvironmentRepairTable)
{
    PasswordEntry ann { "ann", "/home/ann" };
    Env annHome = kRepaired;
    annHome["HOME"] = "/home/ann";
    annHome["USER"] = "root"; // unchanged: HOME already matches
    annHome["SUDO_USER"] = "ann";

    Env emptyHome = kSudoRoot;
    emptyHome["HOME"] = "";
    Env noHome = kSudoRoot;
    noHome["HOME"] = std::nullopt;
    Env nameless = kRepaired;
    nameless["USER"] = "root";
    nameless["LOGNAME"] = "root";

    const RepairCase cases[] = {
        { "sudo environment of another home", ann, kSudoRoot, kRepaired },
        { "HOME missing", ann, noHome, kRepaired },
        { "HOME empty counts as missing", ann, emptyHome, kRepaired },
        { "HOME already right changes nothing", ann, annHome, annHome },
        { "no password entry changes nothing", std::nullopt, kSudoRoot, kSudoRoot },
        { "entry without a home changes nothing", PasswordEntry { "ann", "" }, kSudoRoot, kSudoRoot },
        { "entry without a name keeps USER and LOGNAME", PasswordEntry { "", "/home/ann" }, kSudoRoot, nameless },
    };
    Env saved = currentEnvironment();
    for (const auto& c : cases) {
        setEnvironment(c.before);
        repairEnvironment(c.entry);
        EXPECT_EQ(currentEnvironment(), c.after) << c.what;
    }
    setEnvironment(saved);
}
