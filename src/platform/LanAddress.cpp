#include "platform/LanAddress.h"

#include <QStringList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

bool isLanInterfaceName(QStringView name)
{
    for (const char* prefix : {"en", "eth", "wl", "ww"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QString describeLanAddresses(const QList<InterfaceAddress>& addresses)
{
    QStringList entries;
    for (const auto& address : addresses) {
        if (!isLanInterfaceName(address.interfaceName) || address.ipv4.isEmpty()
            || address.ipv4.startsWith(QLatin1String("169.254")))
            continue;
        entries << address.ipv4 + QStringLiteral(" (") + address.interfaceName + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(", "));
}

QString lanAddressText()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QList<InterfaceAddress> addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            continue;
        addresses.append({QString::fromLocal8Bit(entry->ifa_name), QString::fromLatin1(text)});
    }
    ::freeifaddrs(list);
    return describeLanAddresses(addresses);
}
