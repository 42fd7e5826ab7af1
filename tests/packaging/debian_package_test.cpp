// The agent's Debian package as CPack builds it (the package_build fixture). lintian finds no error in it.
// Unpacked into a scratch root, its agent starts from its autostart entry in an X session that a small
// session script runs, polls the backend its configuration names and takes that entry as its login item
// (no user copy beside it). As root the package also installs with apt-get as on a fresh machine: its user
// unit passes systemd-analyze verify, the agent starts the same way from the system-wide entry, and a purge
// takes everything away again. The session runs as the test user when the test runs as root: root's agent is the
// login-window instance, which no desktop session starts.
#include "orvytest/ChildProcess.h"
#include "orvytest/DevBackend.h"
#include "orvytest/TestUser.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

using namespace orvytest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kDeb = ORVY_DEB_PATH;
const std::string kEntryName = "com.corvane.orvysupport.desktop";

// The account the desktop session runs as: the test user under root, else this process's own.
struct SessionAccount {
    bool available = true;
    bool switchUser = false;
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    std::string home;
};

SessionAccount sessionAccount()
{
    SessionAccount account;
    if (::getuid() != 0)
        return account;
    const passwd* entry = ::getpwnam(kTestUser);
    if (!entry) {
        account.available = false;
        return account;
    }
    account.switchUser = true;
    account.uid = entry->pw_uid;
    account.gid = entry->pw_gid;
    account.home = entry->pw_dir;
    return account;
}

// A folder the session's account owns (its configuration home, where the agent writes its settings and log).
void giveTo(const SessionAccount& account, const std::string& path)
{
    fs::create_directories(path);
    if (account.switchUser && ::chown(path.c_str(), account.uid, account.gid) != 0)
        ADD_FAILURE() << "cannot hand " << path << " to the test user";
}

// An X session: an Xvfb of its own and the session script, which starts a session bus and runs the
// autostart entries it finds through the XDG variables in `env`.
class XSession {
public:
    XSession(const SessionAccount& account, const std::string& folder, std::map<std::string, std::string> env,
             const std::vector<std::string>& scriptArguments)
        : log_(folder + "/session.log")
    {
        if (!display_.ok())
            return;
        // A copy the session's account can read whatever the permissions of the source folder.
        const std::string script = folder + "/xdg-autostart-session";
        fs::copy_file(ORVY_SESSION_SCRIPT, script, fs::copy_options::overwrite_existing);
        ::chmod(script.c_str(), 0755);

        std::vector<std::string> argv;
        if (account.switchUser) {
            argv = { "setpriv", "--reuid=" + std::to_string(account.uid), "--regid=" + std::to_string(account.gid),
                     "--init-groups" };
            env["HOME"] = account.home;
        }
        argv.insert(argv.end(), { "/usr/bin/python3", script });
        argv.insert(argv.end(), scriptArguments.begin(), scriptArguments.end());
        env["DISPLAY"] = display_.display();
        ChildProcess::Options options;
        options.env = std::move(env);
        options.unsetEnv = { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY" };
        options.stdoutPath = log_;
        options.stderrPath = folder + "/session.err";
        options.workingDir = folder;
        script_ = std::make_unique<ChildProcess>(argv, options);
    }

    bool ok() const { return script_ != nullptr; }

    // The process the script started for the entry, once it reports it.
    std::optional<pid_t> started(const std::string& entryName) const
    {
        const std::string mark = "started " + entryName + " ";
        std::optional<pid_t> pid;
        waitFor([&] {
            const std::string text = readFile(log_);
            const auto at = text.find(mark);
            if (at != std::string::npos)
                pid = std::atoi(text.c_str() + at + mark.size());
            return pid.has_value() || !script_->running();
        }, 60s);
        return pid;
    }

    void stop() { script_->stop(10s); }
    std::string output() const { return readFile(log_) + readFile(fs::path(log_).replace_filename("session.err")); }

private:
    Xvfb display_;
    std::string log_;
    std::unique_ptr<ChildProcess> script_;
};

bool processExists(pid_t pid)
{
    return fs::exists("/proc/" + std::to_string(pid));
}

// Runs an X session whose autostart folders come from `xdgEnv` and checks that it starts the agent installed
// under `root` ("" for this machine) from its autostart entry, that the agent polls the backend of its
// configuration without writing a user copy of the entry, and that it ends with the session.
void expectAgentStartsFromAutostartEntry(const std::string& root, std::map<std::string, std::string> xdgEnv,
                                         const std::vector<std::string>& scriptArguments = {})
{
    const std::string program = root + "/usr/bin/orvysupport";
    const SessionAccount account = sessionAccount();
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    DevBackend backend(dir.path(), "package-token");
    ASSERT_TRUE(backend.ok());
    backend.writeConfig(dir.path(), "package-device");
    const std::string configHome = dir.path() + "/config";
    giveTo(account, configHome);

    xdgEnv["XDG_CONFIG_HOME"] = configHome; // a fresh user: no autostart entries of its own
    xdgEnv["ORVY_MDM_DIR"] = dir.path();
    xdgEnv["ORVY_TRACE_LOG"] = configHome + "/trace.log";
    XSession session(account, dir.path(), xdgEnv, scriptArguments);
    ASSERT_TRUE(session.ok());

    const std::optional<pid_t> agent = session.started(kEntryName);
    ASSERT_TRUE(agent) << session.output();
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*agent) + "/exe", error), fs::path(program));

    const std::string poll = "/agent/support-status/package-device";
    EXPECT_TRUE(waitFor([&] { return backend.control("requests").find(poll) != std::string::npos; }, 60s))
        << session.output();
    // The package's entry is the login item: the agent registered at launch, before its first poll, and
    // wrote no copy of its own, which would hide every later version of the package's entry.
    EXPECT_FALSE(fs::exists(configHome + "/autostart/" + kEntryName)) << session.output();
    EXPECT_TRUE(processExists(*agent)) << "the agent did not stay up\n" << session.output();

    session.stop();
    EXPECT_TRUE(waitFor([&] { return !processExists(*agent); }, 20s)) << "the agent outlived its session";
}

RunResult runLogged(const std::vector<std::string>& argv, const std::string& folder,
                    std::chrono::milliseconds timeout = 120s, ChildProcess::Options options = {})
{
    options.stderrPath = folder + "/stderr";
    RunResult result = runProgram(argv, options, timeout);
    result.out += readFile(folder + "/stderr");
    return result;
}

bool installedOnThisMachine()
{
    return runProgram({ "dpkg-query", "-W", "-f=${Status}", "orvysupport" }).out == "install ok installed";
}

} // namespace

TEST(DebianPackage, LintianFindsNoError)
{
    TempDir dir;
    const RunResult lintian = runLogged({ "lintian", "--fail-on", "error", kDeb }, dir.path(), 600s);
    EXPECT_EQ(lintian.status, 0) << lintian.out;
}

TEST(DebianPackage, UnpackedAgentStartsFromItsAutostartEntryInAnXSession)
{
    if (!sessionAccount().available)
        GTEST_SKIP() << "as root the session needs the test user " << kTestUser << " (the test script creates it)";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string root = dir.path() + "/root";
    const RunResult unpacked = runLogged({ "dpkg-deb", "--extract", kDeb, root }, dir.path());
    ASSERT_EQ(unpacked.status, 0) << unpacked.out;
    ::chmod(root.c_str(), 0755);

    // The data folder beside the program holds the version the program was built as.
    EXPECT_EQ(readFile(root + "/usr/share/orvysupport/VERSION"), std::string(ORVY_VERSION) + "\n");
    for (const std::string folder : { "/usr/share/applications/", "/etc/xdg/autostart/" }) {
        const RunResult valid = runLogged({ "desktop-file-validate", root + folder + kEntryName }, dir.path());
        EXPECT_EQ(valid.status, 0) << folder << ": " << valid.out;
    }

    // The unpacked program comes first on the search path, as /usr/bin does once installed.
    expectAgentStartsFromAutostartEntry(root,
        { { "PATH", root + "/usr/bin:" + std::getenv("PATH") }, { "XDG_CONFIG_DIRS", root + "/etc/xdg" },
          { "XDG_DATA_DIRS", root + "/usr/share:/usr/share" } });
}

TEST(DebianPackage, InstallsWithAptStartsFromTheSystemAutostartEntryAndPurgesClean)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "installing the package system-wide needs root";
    if (!sessionAccount().available)
        GTEST_SKIP() << "the session needs the test user " << kTestUser << " (the test script creates it)";
    // One run at a time on a machine: a second waits here rather than removing the first one's package.
    const int lock = ::open("/run/lock/orvysupport-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock { lock };
    if (installedOnThisMachine())
        GTEST_SKIP() << "orvysupport is installed on this machine; the test leaves it alone";

    TempDir dir;
    ChildProcess::Options apt;
    apt.env["DEBIAN_FRONTEND"] = "noninteractive";
    const std::vector<std::string> purge { "apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=300", "orvysupport" };
    // Whatever fails below, the machine is left without the package.
    struct PurgeAtEnd {
        std::function<void()> purge;
        ~PurgeAtEnd() { purge(); }
    } purgeAtEnd { [&] {
        if (installedOnThisMachine())
            runLogged(purge, dir.path(), 600s, apt);
    } };

    const RunResult installed = runLogged({ "apt-get", "install", "-y", "--no-install-recommends", "-o",
                                              "DPkg::Lock::Timeout=300", kDeb },
        dir.path(), 600s, apt);
    ASSERT_EQ(installed.status, 0) << installed.out;
    ASSERT_TRUE(installedOnThisMachine());

    // The user unit is enabled for every user's graphical session and passes systemd's own check.
    const std::string unit = "/usr/lib/systemd/user/orvysupport.service";
    const std::string wants = "/etc/systemd/user/graphical-session.target.wants/orvysupport.service";
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(wants, error), fs::path(unit));
    ChildProcess::Options verifyOptions;
    verifyOptions.env["XDG_RUNTIME_DIR"] = dir.path();
    const RunResult verified
        = runLogged({ "systemd-analyze", "verify", "--user", unit }, dir.path(), 120s, verifyOptions);
    EXPECT_EQ(verified.status, 0) << verified.out;

    // Only our entry: the machine's own (a sound server, say) would outlive the session.
    expectAgentStartsFromAutostartEntry("", {}, { "--only", kEntryName });

    const RunResult purged = runLogged(purge, dir.path(), 600s, apt);
    EXPECT_EQ(purged.status, 0) << purged.out;
    EXPECT_FALSE(installedOnThisMachine());
    for (const std::string& path : std::vector<std::string> { "/usr/bin/orvysupport", "/usr/share/orvysupport", unit,
             wants, "/etc/xdg/autostart/" + kEntryName, "/usr/share/applications/" + kEntryName })
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " is left after the purge";
}
