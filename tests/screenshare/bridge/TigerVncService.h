/*
 * Builds a vncpasswd password file through pipes, then starts Xtigervnc and waits until it listens
 * on the chosen port. Success is marked only by a non-empty display_, so ok() is the one check a
 * test needs before using the service. start() leaves display_ empty on any failure. stop() clears
 * both the process and the display, so x() and spawn() called after stop() set an empty DISPLAY.
 * restart() is stop() then start() with the same port, temporary directory and password file.
 */
#pragma once

// A real screen-sharing service for bridge tests: Xtigervnc on a display it reports itself and on a
// free loopback port, with VNC authentication and a password file made by vncpasswd. Stopped by
// process id; restart() brings it back on the same port.

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

namespace bridgetest {

class TigerVncService {
public:
    // The port is chosen before the server runs. If the password file cannot be made, start() is
    // skipped and ok() stays false.
    TigerVncService(int width, int height, const std::string& password)
        : width_(width), height_(height), port_(orvytest::freeTcpPort())
    {
        // dir_ is declared before every other member, so the temporary directory already exists
        // here.
        passwordFile_ = dir_.path() + "/passwd";
        if (writePasswordFile(password))
            start();
    }

    ~TigerVncService() { stop(); }

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    uint16_t port() const { return uint16_t(port_); }
    const std::string& dir() const { return dir_.path(); }

    void stop()
    {
        // The process is stopped before it is released. Clearing display_ makes ok() false until a
        // later start() succeeds.
        if (process_)
            process_->stop();
        process_.reset();
        display_.clear();
    }

    void restart()
    {
        // port_ is kept, so clients retrying the old port reach the new server.
        stop();
        start();
    }

    // Runs an X client on the service's display (argument list, bounded).
    orvytest::RunResult x(std::vector<std::string> argv) const
    {
        orvytest::ChildProcess::Options options;
        options.env["DISPLAY"] = display_;
        return orvytest::runProgram(argv, options, std::chrono::seconds(20));
    }

    // Starts an X client that stays (stopped with the returned object), output into a file.
    std::unique_ptr<orvytest::ChildProcess> spawn(std::vector<std::string> argv, const std::string& outPath) const
    {
        orvytest::ChildProcess::Options options;
        options.env["DISPLAY"] = display_;
        options.stdoutPath = outPath;
        options.stderrPath = "/dev/null";
        return std::make_unique<orvytest::ChildProcess>(std::move(argv), options);
    }

private:
    // vncpasswd -f reads the password on standard input and writes the file's bytes.
    bool writePasswordFile(const std::string& password)
    {
        // in carries the password to the child's standard input and out carries its standard
        // output back. dup2 gives the copies at 0 and 1 no close-on-exec flag, so only those
        // survive the exec.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return false;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execlp("vncpasswd", "vncpasswd", "-f", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // Closing in[1] after the write gives vncpasswd end of file on its input.
        std::string line = password + "\n";
        bool written = ::write(in[1], line.data(), line.size()) == ssize_t(line.size());
        ::close(in[1]);
        std::string bytes;
        char buf[64];
        // Reads until end of file, which comes once the child's copy of out[1] is gone, because
        // the parent closed its own copy.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            bytes.append(buf, size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The file is written even when the checks below fail.
        std::ofstream(passwordFile_, std::ios::binary) << bytes;
        // Success needs a full write of the line, exit status 0 and exactly 8 output bytes.
        return written && WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes.size() == 8;
    }

    void start()
    {
        // With -displayfd, the server writes its display number and a newline to this pipe.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        orvytest::ChildProcess::Options options;
        options.passFd = fds[1];
        options.stderrPath = dir_.path() + "/Xtigervnc.log";
        std::string geometry = std::to_string(width_) + "x" + std::to_string(height_);
        process_ = std::make_unique<orvytest::ChildProcess>(
            std::vector<std::string>{"Xtigervnc", "-displayfd", std::to_string(fds[1]), "-rfbport",
                                     std::to_string(port_), "-localhost", "-SecurityTypes", "VncAuth", "-PasswordFile",
                                     passwordFile_, "-geometry", geometry, "-depth", "24", "-nolisten", "tcp"},
            options);
        ::close(fds[1]);
        // The parent's write end is already closed. If the server exits without writing, read sees
        // end of file and readDisplay returns empty.
        display_ = readDisplay(fds[0]);
        ::close(fds[0]);
        // A reported display is not enough: the service counts as up only once the port is taken.
        if (!orvytest::waitFor([&] { return !orvytest::tcpPortIsFree(port_); }))
            display_.clear();
    }

    // Reads until a newline arrives, waiting up to 30 s per poll. Input "1\n" gives ":1". A
    // timeout, error or end of file gives an empty string.
    static std::string readDisplay(int fd)
    {
        std::string text;
        while (text.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return {};
            char buf[32];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return {};
            text.append(buf, size_t(n));
        }
        return ":" + text.substr(0, text.find('\n'));
    }

    orvytest::TempDir dir_;
    int width_;
    int height_;
    // Fixed for the object's lifetime and shared by every start().
    int port_;
    std::string passwordFile_;
    std::unique_ptr<orvytest::ChildProcess> process_;
    std::string display_;
};

} // namespace bridgetest
