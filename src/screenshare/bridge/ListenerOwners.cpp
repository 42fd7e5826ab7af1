/*
 * Finds which users own TCP sockets that listen on a given port and accept loopback connections,
 * by reading the kernel's tcp and tcp6 tables under procNet. loopbackListenerOwners reads both
 * files and passes their text to parseLoopbackListenerOwners. serviceOwnerRefusal then checks the
 * collected uids against an expected list such as defaultServiceOwners and builds a refusal
 * message when any owner is unexpected.
 */
#include "screenshare/bridge/ListenerOwners.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace screenshare {

namespace {

// State 0A is the kernel's TCP_LISTEN (10), so established and other connections are skipped.
constexpr std::string_view kListenState = "0A";

// Addresses in the kernel tables are hex words in host byte order (little-endian here).
bool acceptsLoopback(std::string_view address, bool ipv6)
{
    if (!ipv6)
        return address == "0100007F" || address == "00000000";
    return address == "00000000000000000000000000000000"    // ::
           || address == "0000000000000000FFFF00000100007F"; // ::ffff:127.0.0.1
}

} // namespace

std::vector<uid_t> parseLoopbackListenerOwners(std::string_view table, uint16_t port, bool ipv6)
{
    std::vector<uid_t> owners;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // column titles
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long long uid = -1;
        // A row with fewer than eight readable fields is skipped rather than ending the parse.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        auto colon = local.find(':');
        if (colon == std::string::npos || state != kListenState)
            continue;
        // The port after the colon is hexadecimal, so "0100007F:1F90" gives 8080.
        unsigned long localPort = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
        if (localPort != port || !acceptsLoopback(std::string_view(local).substr(0, colon), ipv6) || uid < 0)
            continue;
        owners.push_back(static_cast<uid_t>(uid));
    }
    return owners;
}

std::vector<uid_t> loopbackListenerOwners(uint16_t port, const std::string& procNet)
{
    std::vector<uid_t> owners;
    // A table that cannot be opened, such as tcp6 without IPv6, is skipped; the results of both
    // tables are appended, so the same uid can appear more than once.
    for (bool ipv6 : {false, true}) {
        std::ifstream file(procNet + (ipv6 ? "/tcp6" : "/tcp"));
        if (!file)
            continue;
        std::stringstream text;
        text << file.rdbuf();
        auto found = parseLoopbackListenerOwners(text.str(), port, ipv6);
        owners.insert(owners.end(), found.begin(), found.end());
    }
    return owners;
}

std::string serviceOwnerRefusal(uint16_t port, const std::vector<uid_t>& owners, const std::vector<uid_t>& expected)
{
    const std::string service = "screen sharing service on port " + std::to_string(port);
    // Finding no listener is a refusal, not a pass.
    if (owners.empty())
        return service + " has no listener to check";
    for (uid_t owner : owners)
        if (std::find(expected.begin(), expected.end(), owner) == expected.end())
            return service + " is owned by uid " + std::to_string(owner) + ", not an expected owner";
    // An empty string means every owner found is expected.
    return {};
}

std::vector<uid_t> defaultServiceOwners()
{
    // Root and this process's effective uid.
    return {0, ::geteuid()};
}

} // namespace screenshare
