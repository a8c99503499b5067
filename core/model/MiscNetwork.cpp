/*
 * Finds the IPv4 address that stands for this machine. getPrimaryIPAddress gathers the interface
 * addresses and the name of the default route's interface, leaves the decision to
 * choosePrimaryAddress, which touches no system state, and keeps a non-empty answer for the life
 * of the process.
 */
#include "core/model/MiscNetwork.h"

#include "base/GenericException.h"
#include "base/Text.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace ostrel::MiscUtils {
namespace {

bool isLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

std::vector<InterfaceAddress> listAddresses()
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        throw GenericException(L"Failed to resolve ip address for local computer.");
    // The list belongs to the caller of getifaddrs; the smart pointer frees it even if growing the
    // vector throws.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            addresses.push_back({ entry->ifa_name ? entry->ifa_name : "", text });
    }
    return addresses;
}

// The interface of the IPv4 default route, from the kernel's routing table.
std::string defaultRouteInterface()
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line); // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        // An all-zero destination marks the default route, and the first such line wins. If the
        // table cannot be read the name stays empty.
        if (fields >> name >> destination && destination == "00000000")
            return name;
    }
    return {};
}

} // namespace

std::string choosePrimaryAddress(
    const std::vector<InterfaceAddress>& addresses, const std::string& defaultRouteInterface)
{
    // With lo, br0 and eth0 listed in that order, a route over eth0 gives eth0's address, while an
    // empty route name gives br0's.
    for (const InterfaceAddress& a : addresses)
        if (!defaultRouteInterface.empty() && a.interfaceName == defaultRouteInterface && !isLoopback(a.address))
            return a.address;
    for (const InterfaceAddress& a : addresses)
        if (!isLoopback(a.address))
            return a.address;
    return {};
}

std::wstring getPrimaryIPAddress()
{
    // Function statics are built once, race-free, before two threads can use them.
    static std::mutex lock;
    static std::wstring cached;
    std::lock_guard guard(lock);
    // Lookup happens under the lock, so concurrent first callers wait and share one result. An
    // empty result or an exception leaves cached empty, and the next call tries again.
    if (cached.empty())
        cached = fromUtf8(choosePrimaryAddress(listAddresses(), defaultRouteInterface()));
    return cached;
}

} // namespace ostrel::MiscUtils
