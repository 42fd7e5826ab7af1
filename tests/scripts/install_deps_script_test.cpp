// scripts/install-deps on a machine of stand-ins: a dpkg that lacks some packages, a user id, an apt-get that
// notes how it ran, and a sudo that lets the user in, asks for a password or refuses, or none. It installs
// exactly what is missing, with root's rights; where it cannot get them it says what is missing and how to
// install it as root, and fails, before anything is installed.
#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace orvytest;

namespace {

void writeScript(const std::string& path, const std::string& text)
{
    std::ofstream(path) << "#!/bin/sh\n" << text;
    ::chmod(path.c_str(), 0755);
}

struct Sudo {
    bool withoutPassword; // `sudo -n true` succeeds
    bool acceptsUser;     // `sudo -v` (the password asked on the terminal) succeeds
};

// A PATH of its own: the tools the script needs and the stand-ins, nothing else.
class StandInMachine {
public:
    StandInMachine(const std::set<std::string>& missing, bool root, std::optional<Sudo> sudo)
    {
        for (const char* tool : { "awk", "grep", "cat", "dirname" }) {
            const std::filesystem::path real = std::filesystem::path("/usr/bin") / tool;
            std::filesystem::create_symlink(std::filesystem::exists(real) ? real : std::filesystem::path("/bin") / tool,
                bin_.path() + "/" + tool);
        }
        // dpkg leaves a package it has never heard of out of its answer.
        std::string absent;
        for (const std::string& package : missing)
            absent += (absent.empty() ? "" : "|") + package;
        const std::string dpkg = "shift 2\nfor p in \"$@\"; do case \"$p\" in " + absent
            + ") ;; *) echo \"$p install ok installed\";; esac; done\n";
        writeScript(bin_.path() + "/dpkg-query", dpkg);
        writeScript(bin_.path() + "/id", root ? "echo 0\n" : "echo 1000\n");
        writeScript(bin_.path() + "/apt-get", "echo \"$@\" >>'" + aptRan() + "'\n");
        if (sudo) {
            writeScript(bin_.path() + "/sudo",
                "echo \"$@\" >>'" + sudoRan() + "'\n"
                "case \"$1\" in\n"
                "  -n) exit " + std::string(sudo->withoutPassword ? "0" : "1") + ";;\n"
                "  -v) " + (sudo->acceptsUser ? "exit 0" : "echo 'orvy is not in the sudoers file.' >&2; exit 1") + ";;\n"
                "esac\n"
                "exec \"$@\"\n");
        }
    }

    struct Run {
        std::optional<int> status;
        std::string out, err;
    };

    // Standard input a terminal of the test's own, or nothing.
    Run run(bool terminal)
    {
        const std::string script = std::string(ORVY_SCRIPTS_DIR) + "/install-deps";
        std::vector<std::string> argv { "/bin/bash", script };
        int master = -1;
        if (terminal) {
            master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
                return {};
            // Opened by the script's own shell, which leads no session, so it never becomes a controlling
            // terminal of anything.
            argv = { "/bin/bash", "-c", "exec /bin/bash \"$1\" <\"$0\"", ::ptsname(master), script };
        }
        ChildProcess::Options options;
        options.env["PATH"] = bin_.path();
        options.stdoutPath = out_.path() + "/out";
        options.stderrPath = out_.path() + "/err";
        ChildProcess process(argv, options);
        Run result { process.waitExit(std::chrono::seconds(30)), readFile(out_.path() + "/out"),
            readFile(out_.path() + "/err") };
        if (master >= 0)
            ::close(master);
        return result;
    }

    std::string aptRan() const { return bin_.path() + "/apt-ran"; }
    std::string sudoRan() const { return bin_.path() + "/sudo-ran"; }

private:
    TempDir bin_;
    TempDir out_;
};

void expectToldToInstallAsRoot(const StandInMachine::Run& run, const std::string& missing, const std::string& why)
{
    ASSERT_TRUE(run.status);
    EXPECT_EQ(*run.status, 1);
    EXPECT_NE(run.out.find("checking which of the"), std::string::npos);
    EXPECT_NE(run.err.find("these packages are missing: " + missing + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("su -c 'bash scripts/install-deps'"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("command not found"), std::string::npos) << run.err;
}

TEST(InstallDepsScript, WithoutSudoItNamesTheMissingPackagesAndHowToInstallThemAsRoot)
{
    StandInMachine machine({ "xterm" }, false, std::nullopt);
    expectToldToInstallAsRoot(machine.run(false), "xterm", "this machine has no sudo");
    EXPECT_FALSE(std::filesystem::exists(machine.aptRan()));
}

// A user sudo does not let in is told the same as on a machine without sudo; one it lets in gets the
// packages, with the password asked on the terminal where sudo needs one.
TEST(InstallDepsScript, WithSudoItInstallsOnlyWhereSudoLetsTheUserIn)
{
    const std::string install = "install -y --no-install-recommends -o DPkg::Lock::Timeout=300 xterm\n";
    struct Case {
        const char* what;
        Sudo sudo;
        bool terminal;
        std::string refusal; // empty: installs
        bool passwordAsked;
    } cases[] = {
        { "no terminal to ask a password on", { false, false }, false, "there is no terminal to type it in", false },
        { "no terminal, though the user may use sudo", { false, true }, false, "there is no terminal to type it in",
            false },
        { "refused at the terminal", { false, false }, true, "sudo refused to run apt-get for this user", true },
        { "the password asked at the terminal", { false, true }, true, "", true },
        { "no password needed", { true, false }, false, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInMachine machine({ "xterm" }, false, c.sudo);
        const auto run = machine.run(c.terminal);
        const std::string sudoRan = readFile(machine.sudoRan());
        EXPECT_EQ(sudoRan.find("-v\n") != std::string::npos, c.passwordAsked) << sudoRan;
        if (!c.refusal.empty()) {
            expectToldToInstallAsRoot(run, "xterm", c.refusal);
            EXPECT_EQ(sudoRan.find("apt-get"), std::string::npos) << sudoRan;
            EXPECT_FALSE(std::filesystem::exists(machine.aptRan()));
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readFile(machine.aptRan()), "update -o DPkg::Lock::Timeout=300\n" + install);
        }
    }
}

// A package counts as installed by its whole name: qt6-base-dev-tools, libclang-rt-14-dev and dbus-x11
// installed leave qt6-base-dev, clang and dbus missing.
TEST(InstallDepsScript, RootInstallsExactlyThePackagesMissingByTheirWholeNames)
{
    StandInMachine machine({ "qt6-base-dev", "clang", "dbus" }, true, std::nullopt);
    const auto run = machine.run(false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(machine.aptRan()),
        "update -o DPkg::Lock::Timeout=300\n"
        "install -y --no-install-recommends -o DPkg::Lock::Timeout=300 qt6-base-dev clang dbus\n");
}

} // namespace
