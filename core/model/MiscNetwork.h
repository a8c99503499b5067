#pragma once
// MiscUtils: the machine's own address, which load-test workers give the results listener.

#include <string>
#include <vector>

namespace ostrel::MiscUtils {

// One IPv4 address of a network interface.
struct InterfaceAddress {
    std::string interfaceName;
    std::string address; // dotted form
};

// The machine's primary IPv4 address in dotted form, looked up once and cached; empty when the
// machine has only loop-back addresses. Any thread. Throws GenericException "Failed to resolve ip
// address for local computer." when the interfaces cannot be listed.
[[nodiscard]] std::wstring getPrimaryIPAddress();
// The choice behind it: the first address on the interface of the default route, else the first
// address outside 127.0.0.0/8 (Debian maps the host name to 127.0.1.1, so resolving the name
// would hand workers a loop-back address).
[[nodiscard]] std::string choosePrimaryAddress(
    const std::vector<InterfaceAddress>& addresses, const std::string& defaultRouteInterface);

} // namespace ostrel::MiscUtils
