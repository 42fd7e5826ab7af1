// The LAN addresses reported with a ticket.
#include "platform/LanAddress.h"

#include <gtest/gtest.h>

// The link-local 169.254 address is dropped. So are lo, docker0 and tun0, while wlp2s0, eth0 and
// wwan0 stay in input order, written as "address (interface)" and joined by ", ". If nothing is
// left, the text is empty.
TEST(LanAddress, OnlyLanInterfacesWithoutLinkLocalInListOrder)
{
    struct Case {
        QList<InterfaceAddress> addresses;
        QString text;
    } cases[] = {
        {{{"enp3s0", "192.168.1.20"}, {"enp4s0", "169.254.10.2"}}, "192.168.1.20 (enp3s0)"},
        {{{"lo", "127.0.0.1"}, {"wlp2s0", "10.0.0.5"}, {"eth0", "172.16.0.9"}, {"docker0", "172.17.0.1"},
          {"tun0", "10.8.0.2"}, {"wwan0", "100.64.1.1"}},
         "10.0.0.5 (wlp2s0), 172.16.0.9 (eth0), 100.64.1.1 (wwan0)"},
        {{{"lo", "127.0.0.1"}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeLanAddresses(c.addresses), c.text);
}

// This test reads the machine's real interfaces, so only the absence of loopback can be checked.
TEST(LanAddress, ThisComputersListReadsWithoutLoopback)
{
    // Whatever this machine has, loopback never appears.
    EXPECT_FALSE(lanAddressText().contains("127.0.0.1"));
}
