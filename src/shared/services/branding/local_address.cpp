/*
 * Compares an address with a fixed list of subnets, which is parsed once, on the first call, and
 * shared by later ones.
 */
#include "shared/services/branding/local_address.h"

#include <QHostAddress>

#include <algorithm>
#include <array>

namespace vemlok {

bool isLocalAddress(const QHostAddress& address) {
    static const std::array<QPair<QHostAddress, int>, 10> local{
        QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("::/128")),
        QHostAddress::parseSubnet(QStringLiteral("::1/128")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
    };
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    const QHostAddress plain = mapped ? QHostAddress(ipv4) : address;
    return std::any_of(local.begin(), local.end(),
                       [&plain](const QPair<QHostAddress, int>& subnet) { return plain.isInSubnet(subnet); });
}

} // namespace vemlok
