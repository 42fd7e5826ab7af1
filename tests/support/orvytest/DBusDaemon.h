#pragma once

#include "orvytest/ChildProcess.h"

#include <memory>
#include <string>

namespace orvytest {

// A private D-Bus daemon for one test. Used as the session bus, or as a stand-in system bus by
// pointing DBUS_SYSTEM_BUS_ADDRESS at it (logind and hostnamed mocks live there).
class DBusDaemon {
public:
    DBusDaemon();
    ~DBusDaemon();

    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

} // namespace orvytest
