// scripts/install-deps run by a desktop user on a machine without sudo, one package missing: it says what is
// missing and how to install it as root, and fails, before anything is installed.
#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace orvytest;

namespace {

void writeScript(const std::string& path, const std::string& text)
{
    std::ofstream(path) << "#!/bin/sh\n" << text;
    ::chmod(path.c_str(), 0755);
}

TEST(InstallDepsScript, WithoutSudoItNamesTheMissingPackagesAndHowToInstallThemAsRoot)
{
    // A PATH of its own: the tools the script needs, a dpkg that has every package but xterm, a user id
    // that is not root's, an apt-get that notes it ran, and no sudo.
    TempDir bin;
    for (const char* tool : { "awk", "grep", "cat", "dirname" }) {
        const std::filesystem::path real = std::filesystem::path("/usr/bin") / tool;
        std::filesystem::create_symlink(std::filesystem::exists(real) ? real : std::filesystem::path("/bin") / tool,
            bin.path() + "/" + tool);
    }
    writeScript(bin.path() + "/dpkg-query",
        "shift 2\nfor p in \"$@\"; do [ \"$p\" = xterm ] || echo \"$p install ok installed\"; done\n");
    writeScript(bin.path() + "/id", "echo 1000\n");
    const std::string aptRan = bin.path() + "/apt-ran";
    writeScript(bin.path() + "/apt-get", "echo \"$@\" >>'" + aptRan + "'\n");

    TempDir out;
    ChildProcess::Options options;
    options.env["PATH"] = bin.path();
    options.stdoutPath = out.path() + "/out";
    options.stderrPath = out.path() + "/err";
    ChildProcess script({ "/bin/bash", std::string(ORVY_SCRIPTS_DIR) + "/install-deps" }, options);
    const std::optional<int> status = script.waitExit(std::chrono::seconds(30));

    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    const std::string said = readFile(out.path() + "/err");
    EXPECT_NE(readFile(out.path() + "/out").find("checking which of the"), std::string::npos);
    EXPECT_NE(said.find("these packages are missing: xterm\n"), std::string::npos) << said;
    EXPECT_NE(said.find("this machine has no sudo"), std::string::npos) << said;
    EXPECT_NE(said.find("su -c 'bash scripts/install-deps'"), std::string::npos) << said;
    EXPECT_EQ(said.find("command not found"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(aptRan));
}

} // namespace
