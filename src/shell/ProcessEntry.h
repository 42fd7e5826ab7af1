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
