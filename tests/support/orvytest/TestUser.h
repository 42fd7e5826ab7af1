#pragma once

#include <string>
#include <vector>

namespace orvytest {

// The ordinary user that tests and benchmarks run the agent as when they run as root (the test script
// creates it).
inline constexpr const char* kTestUser = "orvy-e2e";

// `command` run as `user` (through runuser, which needs root).
inline std::vector<std::string> asUser(const std::string& user, const std::vector<std::string>& command)
{
    std::vector<std::string> argv { "runuser", "-u", user, "--" };
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace orvytest
