#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Wired, wireless and mobile-broadband interfaces by their kernel names (eth0, enp3s0, wlan0,
// wlp2s0, wwan0): the ones a helpdesk means by "the computer's network", not loopback, containers or VPNs.
bool isLanInterfaceName(QStringView name);

struct InterfaceAddress {
    QString interfaceName;
    QString ipv4;  // numeric text
};

// "192.168.1.20 (enp3s0), 10.0.0.5 (wlp2s0)": LAN interfaces only, link-local addresses left out,
// in the order given.
QString describeLanAddresses(const QList<InterfaceAddress>& addresses);

// The IPv4 addresses of this computer's interfaces, described as above; empty when none qualifies.
QString lanAddressText();
