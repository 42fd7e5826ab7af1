/*
 * Starts test programs as child processes, each in its own process group with a chosen
 * environment, redirected standard streams and working folder, and collects their exit status.
 * Every status query goes through reap, which records the status once in status_; running,
 * waitExit and stop build on it. stop sends SIGTERM and then SIGKILL to the whole group, and the
 * destructor calls it. runProgram pairs a child with a TempDir to capture its standard output.
 */
#include "orvytest/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace orvytest {

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
{
    if (argv.empty())
        throw std::invalid_argument("empty argv");
    // These pointers point into argv's strings, which stay alive until execve because argv is this
    // constructor's own parameter.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    // Build the environment before fork: the child only calls async-signal-safe functions.
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Removals run before additions, so a name both unset and given in options.env ends up with
    // the given value.
    for (const auto& name : options.unsetEnv)
        env.erase(name);
    for (const auto& [k, v] : options.env)
        env[k] = v;
    std::vector<std::string> envStrings;
    // The map hands the child its environment sorted by name, with each name once.
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int inFd = -1, outFd = -1, errFd = -1;
    if (!options.stdinPath.empty())
        inFd = ::open(options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (!options.stdoutPath.empty())
        outFd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!options.stderrPath.empty())
        errFd = ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setpgid(0, 0); // its own group, so stopping it also stops what it started
        // A parent that waits for signals on a thread of its own blocks them; the child must not
        // inherit that, or it would never hear the SIGTERM that stops it.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Without a stdinPath the child reads /dev/null, not the parent's input; a path that fails
        // to open falls back the same way.
        int input = inFd >= 0 ? inFd : ::open("/dev/null", O_RDONLY);
        if (input >= 0)
            ::dup2(input, 0);
        if (outFd >= 0)
            ::dup2(outFd, 1);
        if (errFd >= 0)
            ::dup2(errFd, 2);
        // Clearing close-on-exec lets passFd survive execve; the other descriptors were opened
        // close-on-exec and reach the program only as their dup2 copies.
        if (options.passFd >= 0) {
            int flags = ::fcntl(options.passFd, F_GETFD);
            ::fcntl(options.passFd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        // Exit 126 means the folder could not be entered. After it the program is tried as a path,
        // then looked up on PATH, and 127 means both failed.
        if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The parent's copies are closed; the child holds its own.
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0)
            ::close(fd);
}

ChildProcess::~ChildProcess()
{
    stop(std::chrono::milliseconds(2000));
}

bool ChildProcess::reap(bool block)
{
    // A recorded status or a child that was never started counts as already ended.
    if (status_ || pid_ <= 0)
        return true;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (r == pid_) {
        // A child killed by SIGTERM (15) gets 128 + 15 = 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
    }
    return r < 0; // not our child any more: nothing to wait for
}

bool ChildProcess::running()
{
    return !reap(false);
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout)
{
    // The wait's own result is ignored: status_ is set exactly when reap succeeded.
    waitFor([this] { return reap(false); }, timeout, std::chrono::milliseconds(5));
    return status_;
}

std::optional<int> ChildProcess::stop(std::chrono::milliseconds grace)
{
    // The signal to -pid_ reaches the whole group. The one to pid_ reaches the child even if it
    // has not yet called setpgid.
    if (pid_ <= 0 || reap(false))
        return status_;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    if (!waitExit(grace)) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        // After SIGKILL this waits without a limit.
        reap(true);
    }
    return status_;
}

RunResult runProgram(const std::vector<std::string>& argv, ChildProcess::Options options,
                     std::chrono::milliseconds timeout)
{
    TempDir dir;
    // Any stdoutPath the caller set is replaced.
    options.stdoutPath = dir.path() + "/out";
    RunResult result;
    {
        ChildProcess child(argv, options);
        result.status = child.waitExit(timeout);
        // The block ends before the file is read, so the destructor has stopped and reaped the
        // child first.
        if (!result.status)
            child.stop();
    }
    result.out = readFile(dir.path() + "/out");
    return result;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string binDir()
{
    // The fallback is relative to the working folder.
    const char* dir = std::getenv("ORVY_BIN_DIR");
    return dir ? dir : "build/bin";
}

std::string fixturesDir()
{
    const char* dir = std::getenv("ORVY_FIXTURES_DIR");
    return dir ? dir : "tests/fixtures";
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvytest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the created folder.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

} // namespace orvytest
