#include "orvytest/DBusDaemon.h"
#include "orvytest/TestUser.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace orvytest {

namespace {

// A desktop's session bus (its policy and limits) without the service folders of the machine and the
// user: what those hold differs from one machine to the next.
std::string configuration(const std::vector<std::string>& serviceDirs)
{
    std::string services;
    for (const std::string& dir : serviceDirs)
        services += "  <servicedir>" + dir + "</servicedir>\n";
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
)" + services
        + R"(  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
)";
}

// Written readable by everyone: the daemon may run as another user.
void writeReadable(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0644);
}

} // namespace

DBusDaemon::DBusDaemon(const std::string& runAsUser, Activation activation, const std::string& serviceDir)
{
    ::chmod(configDir_.path().c_str(), 0755);
    std::vector<std::string> serviceDirs;
    if (activation == Activation::accessibilityBus) {
        const std::string accessibility = configDir_.path() + "/services";
        std::filesystem::create_directory(accessibility);
        ::chmod(accessibility.c_str(), 0755);
        writeReadable(accessibility + "/org.a11y.Bus.service",
                      "[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/libexec/at-spi-bus-launcher\n");
        serviceDirs.push_back(accessibility);
    }
    if (!serviceDir.empty())
        serviceDirs.push_back(serviceDir);
    const std::string configFile = configDir_.path() + "/session.conf";
    writeReadable(configFile, configuration(serviceDirs));

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ChildProcess::Options options;
    options.passFd = fds[1];
    std::vector<std::string> argv{"dbus-daemon", "--config-file=" + configFile, "--nofork", "--nopidfile",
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
