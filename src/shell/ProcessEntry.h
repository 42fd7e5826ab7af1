#pragma once

#include <optional>
#include <string>

// What the program does before any application object exists: the capture probe mode and the repair of
// an environment inherited from sudo or a login helper.

// systemd's user unit started this process: INVOCATION_ID is set and SYSTEMD_EXEC_PID is this process's id
// (systemd sets both for the process it executes; children inherit them with another process id).
bool runByUserUnit();

// "--sr-check" anywhere among the arguments selects the probe mode.
bool hasCaptureProbeSwitch(int argc, const char* const* argv);

// What the rest of the command line asks for. The agent takes none of the toolkit's options: its screen
// servers read the display named by DISPLAY, so "-display" would show the consent on one display and share
// another; the toolkit's settings come from the environment. "-session <id>" comes from a desktop session
// saved by an earlier agent: its autostart entry or user unit starts the agent, so a restored copy would be
// a second one.
enum class CommandLineRequest { runAgent, help, version, restoredSession, misuse };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::runAgent;
    std::string refused; // the first argument the agent does not take (misuse)
};

// Any argument the agent does not take makes it misuse, whatever else is given; otherwise "--help" comes
// before "--version", and both before a saved session's "-session".
CommandLine readCommandLine(int argc, const char* const* argv);

// Prints what the request asks for (the usage, the version, why a restored copy ends, or the refused
// argument and the usage on standard error) and returns the exit status; nothing for runAgent.
std::optional<int> answerCommandLine(const CommandLine& commandLine);

// Prints "1" or "0" and a line feed: whether this process can capture the screen. Returns the exit status.
int runCaptureProbe();

struct PasswordEntry {
    std::string userName; // may be empty
    std::string homeDirectory;
};

// The password entry of the real user id, when there is one with a home directory.
std::optional<PasswordEntry> passwordEntryOfRealUser();

// When HOME is missing, empty or not the entry's home directory: HOME, USER and LOGNAME from the entry and
// the SUDO_ variables removed, so settings, autostart entries and the runtime folders are the user's own.
// Without an entry nothing changes.
void repairEnvironment(const std::optional<PasswordEntry>& entry);
