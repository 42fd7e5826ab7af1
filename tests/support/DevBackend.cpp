/*
 * Starts the development backend as a child process and reads the port it chose from its output. A
 * test then drives it over HTTP with curl and can write a support.json that points at it.
 */
#include "orvytest/DevBackend.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

using namespace std::chrono_literals;

namespace orvytest {

DevBackend::DevBackend(const std::string& folder, std::string token)
    : token_(std::move(token))
{
    ChildProcess::Options options;
    options.stdoutPath = folder + "/backend.out";
    options.stderrPath = folder + "/backend.err";
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string> { binDir() + "/orvy-devbackend", "--port", "0", "--token", token_ }, options);
    // It prints the port it listens on as its first line.
    waitFor([&] { return readFile(options.stdoutPath).find('\n') != std::string::npos; }, 30s);
    // atoi reads the leading digits, so output 45678 followed by a newline gives port 45678.
    port_ = std::atoi(readFile(options.stdoutPath).c_str());
}

std::string DevBackend::control(const std::string& action, const std::string& body) const
{
    std::vector<std::string> argv { "curl", "-s", "--max-time", "20" };
    // With a body the request is a JSON POST; without one curl sends a GET.
    if (!body.empty())
        argv.insert(argv.end(), { "-X", "POST", "-H", "Content-Type: application/json", "-d", body });
    argv.push_back("http://127.0.0.1:" + std::to_string(port_) + "/control/" + action);
    return runProgram(argv).out;
}

void DevBackend::writeConfig(const std::string& folder, const std::string& deviceId) const
{
    const std::string path = folder + "/support.json";
    {
        // The inner block closes the file before chmod makes it readable by all users.
        std::ofstream config(path);
        config << R"({"device_id":")" << deviceId << R"(","support_token":")" << token_
               << R"(","base_url":"http://127.0.0.1:)" << port_ << R"("})";
    }
    ::chmod(path.c_str(), 0644);
}

} // namespace orvytest
