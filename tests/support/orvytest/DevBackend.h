#pragma once

#include "orvytest/ChildProcess.h"

#include <memory>
#include <string>

namespace orvytest {

// The local backend stand-in (orvy-devbackend) on a port the kernel picks, for tests that run the real agent
// against it. The technician's side is its control interface.
class DevBackend {
public:
    // Its port and log go to files in `folder`.
    DevBackend(const std::string& folder, std::string token);

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }

    // POSTs `body` (JSON) to /control/<action>, or GETs it when the body is empty; answers the reply's body.
    std::string control(const std::string& action, const std::string& body = {}) const;

    // Writes the agent's configuration file into `folder`, pointing it at this backend, readable by everyone
    // (the agent may run as the test user).
    void writeConfig(const std::string& folder, const std::string& deviceId) const;

private:
    std::unique_ptr<ChildProcess> process_;
    std::string token_;
    int port_ = 0;
};

} // namespace orvytest
