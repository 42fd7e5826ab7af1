#pragma once

#include "orvytest/ChildProcess.h"

#include <memory>
#include <string>

namespace orvytest {

// A session bus address no D-Bus library connects to. Where a program has a display but no session bus
// address, libdbus starts a bus of the machine's own for it (dbus-launch), which outlives the test and
// starts the machine's services (its notification server, a tray watcher): a program of a test gets this
// address, or the address of the test's own bus.
inline constexpr const char* kNoSessionBus = "disabled:";

// A private D-Bus daemon for one test. Used as the session bus, or as a stand-in system bus by
// pointing DBUS_SYSTEM_BUS_ADDRESS at it (logind and hostnamed mocks live there).
//
// It runs on a configuration of its own that starts none of the services installed on the machine (a
// notification server there would answer a test that wants none): a test starts the servers it wants.
class DBusDaemon {
public:
    // What the bus starts on demand besides the test's own servers.
    enum class Activation {
        none,
        // The accessibility bus, as a desktop session starts it: how a screen reader, or a test, reads what
        // a program shows.
        accessibilityBus,
    };

    // runAsUser: the daemon runs as that user (through runuser), for programs the test runs as that user; a
    // session bus accepts only connections of the user it runs as. serviceDir: a folder of the test's own
    // whose .service files the bus starts on demand as well (readable by the user it runs as).
    explicit DBusDaemon(const std::string& runAsUser = {}, Activation activation = Activation::none,
        const std::string& serviceDir = {});
    ~DBusDaemon();

    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    // The runtime folder (XDG_RUNTIME_DIR) of the bus and the services it starts when it runs as a user;
    // programs of that user on this bus take it too. Empty otherwise.
    std::string runtimeDir() const { return runtimeDir_ ? runtimeDir_->path() : std::string(); }

private:
    TempDir configDir_;
    std::unique_ptr<TempDir> runtimeDir_;
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

} // namespace orvytest
