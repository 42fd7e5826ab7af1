#pragma once

// Who owns the service the RFB client is about to talk to. The bridge hands the session password to
// whatever listens on the service port, so it first checks that the listening socket belongs to an
// expected user (root or ourselves): another local user could otherwise bind the port first and
// collect the password.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screenshare {

// Owners of the listening TCP sockets in one kernel table (the text of /proc/net/tcp or tcp6) that
// accept connections to 127.0.0.1 on the port: bound to 127.0.0.1 or to every address.
std::vector<uid_t> parseLoopbackListenerOwners(std::string_view table, uint16_t port, bool ipv6);

// The same over the running kernel's IPv4 and IPv6 tables below procNet.
std::vector<uid_t> loopbackListenerOwners(uint16_t port, const std::string& procNet = "/proc/net");

// The failure text when the listeners on the port are not all owned by one of the expected users,
// or when there is no listener to check; empty when the service may be trusted.
std::string serviceOwnerRefusal(uint16_t port, const std::vector<uid_t>& owners, const std::vector<uid_t>& expected);

// Root and the effective user of this process.
std::vector<uid_t> defaultServiceOwners();

} // namespace screenshare
