/*
 * Checks how one address is chosen from interface and address pairs, and that the machine's own
 * answer repeats.
 */
#include "core/model/MiscNetwork.h"

#include <gtest/gtest.h>

using namespace ostrel;
using MiscUtils::InterfaceAddress;

TEST(MiscNetwork, PrimaryAddressSkipsLoopbackAndPrefersTheDefaultRoute)
{
    const std::vector<InterfaceAddress> addresses
        = { { "lo", "127.0.0.1" }, { "lo", "127.0.1.1" }, { "docker0", "172.17.0.1" }, { "eth0", "192.168.1.20" } };
    EXPECT_EQ(MiscUtils::choosePrimaryAddress(addresses, "eth0"), "192.168.1.20");
    // With no usable route the first address outside 127.* wins, here docker0's; naming lo as the
    // route does not let its address through.
    EXPECT_EQ(MiscUtils::choosePrimaryAddress(addresses, ""), "172.17.0.1");
    EXPECT_EQ(MiscUtils::choosePrimaryAddress(addresses, "lo"), "172.17.0.1");
    EXPECT_EQ(MiscUtils::choosePrimaryAddress({ { "lo", "127.0.0.1" } }, "lo"), "");

    // The machine's own answer is stable (cached) and never a loop-back address.
    const std::wstring first = MiscUtils::getPrimaryIPAddress();
    EXPECT_EQ(MiscUtils::getPrimaryIPAddress(), first);
    EXPECT_NE(first.rfind(L"127.", 0), 0u);
}
