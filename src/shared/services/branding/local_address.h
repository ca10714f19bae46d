#pragma once

class QHostAddress;

namespace vemlok {

// This computer or a network behind it: loopback, private (10/8, 172.16/12, 192.168/16), link-local,
// unspecified, unique-local or link-local IPv6, and these IPv4 addresses written as IPv6.
bool isLocalAddress(const QHostAddress& address);

} // namespace vemlok
