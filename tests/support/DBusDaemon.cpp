#include "orvytest/DBusDaemon.h"
#include "orvytest/TestUser.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

namespace orvytest {

DBusDaemon::DBusDaemon(const std::string& runAsUser)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ChildProcess::Options options;
    options.passFd = fds[1];
    std::vector<std::string> argv{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                  "--print-address=" + std::to_string(fds[1])};
    if (!runAsUser.empty()) {
        // Services the bus starts for its user (the accessibility bus among them) put their sockets in
        // the user's runtime folder: one of this bus's own keeps parallel tests of that user apart.
        runtimeDir_ = std::make_unique<TempDir>();
        if (const passwd* user = ::getpwnam(runAsUser.c_str()))
            (void)::chown(runtimeDir_->path().c_str(), user->pw_uid, user->pw_gid);
        argv.insert(argv.begin(), {"env", "XDG_RUNTIME_DIR=" + runtimeDir_->path()});
        argv = asUser(runAsUser, argv);
    }
    process_ = std::make_unique<ChildProcess>(argv, options);
    ::close(fds[1]);
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[256];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (auto nl = text.find('\n'); nl != std::string::npos)
        address_ = text.substr(0, nl);
}

DBusDaemon::~DBusDaemon()
{
    if (process_)
        process_->stop();
}

} // namespace orvytest
