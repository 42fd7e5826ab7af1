#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvytest {

// A child started from an argument list (never through a shell) and stopped by its own process id
// when the object goes away, so a failing test leaves nothing running.
class ChildProcess {
public:
    struct Options {
        std::map<std::string, std::string> env;     // added to (or replacing in) this process's environment
        std::vector<std::string> unsetEnv;          // removed from the child's environment
        std::string stdinPath;                      // empty: /dev/null
        std::string stdoutPath;                     // empty: inherit
        std::string stderrPath;                     // empty: inherit
        std::string workingDir;                     // empty: inherit
        int passFd = -1;                            // a descriptor the child keeps (e.g. for -displayfd)
    };

    ChildProcess(std::vector<std::string> argv, Options options);
    explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once the child has exited within the timeout (a signal death gives 128 + signal).
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it has not gone within the grace period. Returns the exit status.
    std::optional<int> stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a program to completion (bounded) and returns its exit status and standard output.
struct RunResult {
    std::optional<int> status;
    std::string out;
};
RunResult runProgram(const std::vector<std::string>& argv, ChildProcess::Options options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Polls a condition until it holds or the bound passes; tests wait for conditions, never for fixed times.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(20),
             std::chrono::milliseconds step = std::chrono::milliseconds(10));

// The directory of the project's built programs (build/bin), from ORVY_BIN_DIR set by CTest.
std::string binDir();
// The folder of shared test fixtures (tests/fixtures), from ORVY_FIXTURES_DIR set by CTest.
std::string fixturesDir();
// A fresh empty directory below the system's temporary folder, removed by the caller's TempDir.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace orvytest

#include <thread>

namespace orvytest {
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound, std::chrono::milliseconds step)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
}
} // namespace orvytest
