#include "ProcessMeter.h"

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
    std::error_code error;
    double seconds = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (in >> nanoseconds) {
            seconds += double(nanoseconds) / 1e9;
            any = true;
        }
    }
    return any ? seconds : -1;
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
        if (fields >> slot >> local >> remote >> state && local == wanted && state == "0A")
            return true;
    }
    return false;
}

} // namespace peers
