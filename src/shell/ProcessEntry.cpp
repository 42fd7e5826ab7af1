/*
 * Handles what the process does before any application object exists: it turns the command line
 * into a request and answers the ones that end the run, runs the capture probe, tells from the
 * environment whether the user unit started this process, and restores HOME, USER and LOGNAME from
 * the real user's password entry. hasCaptureProbeSwitch looks for the probe switch on its own, and
 * readCommandLine passes over that switch. answerCommandLine turns the CommandLine into an exit
 * status, or none for runAgent. passwordEntryOfRealUser feeds repairEnvironment, which changes the
 * process environment for everything that reads it afterwards.
 */
#include "shell/ProcessEntry.h"

#include "platform/LinuxSessionProbe.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

bool runByUserUnit()
{
    // INVOCATION_ID alone is inherited by everything a unit starts, a terminal run as a user service
    // included, so an agent started by hand there would carry it too. SYSTEMD_EXEC_PID names the one
    // process the unit executed: it is ours only when the unit started this very process.
    const char* invocation = std::getenv("INVOCATION_ID");
    const char* execPid = std::getenv("SYSTEMD_EXEC_PID");
    // The process id is compared as decimal text: for pid 4321 this holds only when
    // SYSTEMD_EXEC_PID is exactly "4321". An empty INVOCATION_ID counts as unset.
    return invocation && *invocation && execPid && std::to_string(::getpid()) == execPid;
}

bool hasCaptureProbeSwitch(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program name. A null entry is passed over instead of being compared.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--sr-check") == 0)
            return true;
    }
    return false;
}

CommandLine readCommandLine(int argc, const char* const* argv)
{
    bool help = false;
    bool version = false;
    bool restoredSession = false;
    for (int i = 1; i < argc; ++i) {
        // A null argument reads as empty, which matches no option, so it ends as misuse with an
        // empty refused text.
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--sr-check") {
            // The probe mode, chosen before the rest of the command line is read.
        } else if ((argument == "-session" || argument == "--session") && i + 1 < argc) {
            // The toolkit writes the single-dash form into a saved session and reads either.
            restoredSession = true;
            // Skips the session id that follows. A trailing "-session" with no value fails the i +
            // 1 < argc test and falls through to misuse.
            ++i;
        } else {
            // The first unknown argument returns at once, so it wins over any --help seen before
            // it: "--help --bogus" is misuse with refused "--bogus".
            return { CommandLineRequest::misuse, std::string(argument) };
        }
    }
    // Checked after the loop so the order of the arguments does not matter: "--version -h" still
    // answers help.
    if (help)
        return { CommandLineRequest::help, {} };
    if (version)
        return { CommandLineRequest::version, {} };
    if (restoredSession)
        return { CommandLineRequest::restoredSession, {} };
    // No arguments, or only "--sr-check", leave the default request, runAgent.
    return {};
}

std::optional<int> answerCommandLine(const CommandLine& commandLine)
{
    static const char* const usage = "Usage: orvysupport [--help | --version | --sr-check]\n"
                                     "The helpdesk support agent of this X11 session (see orvysupport(1)).\n"
                                     "  -h, --help    print this help and exit\n"
                                     "  --version     print the version and exit\n"
                                     "  --sr-check    print 1 when this process can capture the screen, 0 otherwise\n";
    switch (commandLine.request) {
    case CommandLineRequest::runAgent:
        return std::nullopt;
    case CommandLineRequest::help:
        std::fputs(usage, stdout);
        return 0;
    case CommandLineRequest::version:
        std::fputs("orvysupport " ORVY_VERSION "\n", stdout);
        return 0;
    case CommandLineRequest::restoredSession:
        std::fputs("orvysupport: started from a saved desktop session; not starting a second agent (its "
                   "autostart entry or user unit starts it)\n",
            stderr);
        return 0;
    case CommandLineRequest::misuse:
        std::fprintf(stderr, "orvysupport: unknown argument '%s'\n%s", commandLine.refused.c_str(), usage);
        // Misuse exits with status 2, and every request answered normally exits with 0.
        return 2;
    }
    // Reached only when request holds a value outside the enumeration, which is then treated like
    // runAgent.
    return std::nullopt;
}

int runCaptureProbe()
{
    std::fputs(probeScreenCapture() ? "1\n" : "0\n", stdout);
    // Flushed so the single digit reaches whoever reads standard output before the exit status is
    // returned.
    std::fflush(stdout);
    return 0;
}

std::optional<PasswordEntry> passwordEntryOfRealUser()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, and a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // Looks up the real user id, not the effective one. A failed call and a missing entry (found
    // left null) both give none.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    if (!found->pw_dir || !*found->pw_dir)
        return std::nullopt;
    // A null user name becomes an empty userName. The home directory was already checked to be
    // non-empty.
    return PasswordEntry { found->pw_name ? found->pw_name : "", found->pw_dir };
}

void repairEnvironment(const std::optional<PasswordEntry>& entry)
{
    if (!entry || entry->homeDirectory.empty())
        return;
    const char* home = std::getenv("HOME");
    // A HOME that already matches leaves the whole environment alone, USER and the SUDO_ variables
    // included.
    if (home && *home && entry->homeDirectory == home)
        return;
    ::setenv("HOME", entry->homeDirectory.c_str(), 1);
    if (!entry->userName.empty()) {
        ::setenv("USER", entry->userName.c_str(), 1);
        ::setenv("LOGNAME", entry->userName.c_str(), 1);
    }
    // The SUDO_ variables go only on this repair path, after HOME has been rewritten.
    for (const char* name : { "SUDO_USER", "SUDO_UID", "SUDO_GID", "SUDO_COMMAND" })
        ::unsetenv(name);
}
