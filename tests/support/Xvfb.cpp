/*
 * Starts an Xvfb server that picks its own display number and reports it on a pipe, then waits for
 * that report. The object keeps the display name for tests to export into DISPLAY and stops the
 * server when it is destroyed.
 */
#include "orvytest/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace orvytest {

namespace {
// Reads the display number Xvfb writes to the -displayfd pipe once it accepts connections.
std::string readDisplayNumber(int fd, std::chrono::milliseconds bound)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + bound;
    // Reads until a newline arrives; a timeout, a poll failure or end of file gives an empty
    // string. Output of 1 then a newline yields 1.
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buf[32];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return {};
        text.append(buf, static_cast<size_t>(n));
    }
    text.resize(text.find('\n'));
    return text;
}
} // namespace

Xvfb::Xvfb(int width, int height, int depth)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ChildProcess::Options options;
    options.passFd = fds[1];
    options.stderrPath = "/dev/null";
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                                 "-screen", "0", screen},
        options);
    ::close(fds[1]);
    std::string number = readDisplayNumber(fds[0], std::chrono::seconds(30));
    ::close(fds[0]);
    // On failure display_ stays empty.
    if (!number.empty())
        display_ = ":" + number;
}

Xvfb::~Xvfb()
{
    if (process_)
        process_->stop();
}

const std::string& Xvfb::exportDisplay() const
{
    ::setenv("DISPLAY", display_.c_str(), 1);
    return display_;
}

} // namespace orvytest
