/*
 * Reads Linux /proc for the comparison: per-thread schedstat run times summed into CPU seconds, a
 * process's direct children found by scanning every /proc/PID/stat, /proc/net/tcp checked for a
 * listening loopback socket, and a watcher thread that ends each child's process group on a
 * signal. Only the watcher keeps state, in two statics.
 */
#include "ProcessMeter.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace peers {

double cpuSeconds(pid_t pid)
{
    // schedstat counts nanoseconds; /proc/PID/stat only clock ticks (10 ms), too coarse for a server
    // that uses a fraction of a percent.
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With an error_code the iterator ends at once instead of throwing when the process is gone,
    // so nothing is summed and -1 is returned.
    std::error_code error;
    double seconds = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        // Only the first schedstat field is read. A thread that ends between the listing and the
        // open fails this read and is skipped.
        if (in >> nanoseconds) {
            seconds += double(nanoseconds) / 1e9;
            any = true;
        }
    }
    return any ? seconds : -1;
}

std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Skips entries such as "self" that are not process ids.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string text;
        // The command name sits in parentheses and may itself hold spaces or ')', so the last ')'
        // is taken; +2 steps over ") " to the state field.
        if (!std::getline(in, text) || text.rfind(')') == std::string::npos)
            continue;
        // After the name: state, then the parent's id.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == pid)
            children.push_back(pid_t(std::stol(name)));
    }
    return children;
}

bool listensOnLoopback(std::uint16_t port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // "0A" is the listening state in /proc/net/tcp.
        if (fields >> slot >> local >> remote >> state && local == wanted && state == "0A")
            return true;
    }
    return false;
}

void stopChildrenOnSignal(const char* program)
{
    // Statics because the detached thread outlives this call and its lambda captures nothing;
    // `name` keeps the caller's pointer, so `program` must live as long as the process.
    static sigset_t signals;
    static const char* name = program;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Threads created after this inherit the blocked mask, so the signals wait pending for sigwait
    // in the watcher instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([] {
        int received = 0;
        sigwait(&signals, &received);
        for (pid_t child : childrenOf(::getpid()))
            ::kill(-child, SIGTERM);
        std::fprintf(stderr, "%s: stopped by signal %d\n", name, received);
        ::_exit(128 + received);
    }).detach();
}

} // namespace peers
