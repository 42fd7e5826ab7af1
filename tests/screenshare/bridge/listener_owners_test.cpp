// Who owns the listener on the service port, read from the kernel's socket tables.

#include "screenshare/bridge/ListenerOwners.h"

#include <gtest/gtest.h>

namespace {

// Rows in /proc/net/tcp form. Each address is hex IP:port, with state 0A for listen and 01 for
// established, and the uid column holds the owner.
const char* kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:170C 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0 100 0 0 10 0\n"
    "   1: 00000000:170C 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 112 1 0 100 0 0 10 0\n"
    "   2: 0100007F:170C 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  2000        0 113 1 0 100 0 0 10 0\n"
    "   3: 0200007F:170C 00000000:0000 0A 00000000:00000000 00:00000000 00000000  3000        0 114 1 0 100 0 0 10 0\n"
    "   4: 0100007F:170D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4000        0 115 1 0 100 0 0 10 0\n";

const char* kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:170C 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  5000        0 1 1 0 100 0 0 10 0\n"
    "   1: 00000000000000000000000001000000:170C 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  6000        0 2 1 0 100 0 0 10 0\n"
    "   2: 0000000000000000FFFF00000100007F:170C 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  7000        0 3 1 0 100 0 0 10 0\n";

TEST(ListenerOwners, OnlyListenersReachableOnLoopbackCount)
{
    // port 5900 = 0x170C: 127.0.0.1 and 0.0.0.0 listen; an established socket, 127.0.0.2, another port,
    // and the IPv6 loopback ::1 (unreachable through 127.0.0.1) do not count.
    EXPECT_EQ(screenshare::parseLoopbackListenerOwners(kTcp, 5900, false), (std::vector<uid_t>{1000, 0}));
    EXPECT_EQ(screenshare::parseLoopbackListenerOwners(kTcp6, 5900, true), (std::vector<uid_t>{5000, 7000}));
    // No row has port 5902 (0x170E), so no owners are found.
    EXPECT_TRUE(screenshare::parseLoopbackListenerOwners(kTcp, 5902, false).empty());
}

TEST(ListenerOwners, RefusalTexts)
{
    // The refusal is an empty string when every listener's uid is among the expected owners.
    EXPECT_EQ(screenshare::serviceOwnerRefusal(5900, {0, 1000}, {0, 1000}), "");
    // Owner 1001 is not in {0, 1000}, so the text names that uid and the port.
    EXPECT_EQ(screenshare::serviceOwnerRefusal(5900, {0, 1001}, {0, 1000}),
              "screen sharing service on port 5900 is owned by uid 1001, not an expected owner");
    // An empty owner list is refused with its own text rather than accepted.
    EXPECT_EQ(screenshare::serviceOwnerRefusal(5900, {}, {0}), "screen sharing service on port 5900 has no listener to check");
}

} // namespace
