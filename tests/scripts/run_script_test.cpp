// scripts/run on a copy of the checkout's layout whose install, build and programs only note that they ran.
#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace orvytest;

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

} // namespace
