#include "os/sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os/ip_address.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

TEST(IpAddress, NumericAddressesAreReadAndNamesAreNot) {
    const struct {
        const char* text;
        bool parsed;
        bool v6;
        std::uint8_t first, last;
    } cases[] = {
        {"127.0.0.1", true, false, 127, 0},  // the last of an IPv4 address is bytes[15]: 0
        {"10.1.2.3", true, false, 10, 0},   {"::1", true, true, 0, 1},
        {"fe80::2", true, true, 0xfe, 2},   {"::ffff:127.0.0.1", true, true, 0, 1},
        {"localhost", false, false, 0, 0},  {"127.0.0.1.5", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto address = ParseIpAddress(c.text);
        ASSERT_EQ(address.has_value(), c.parsed) << c.text;
        if (!address) continue;
        EXPECT_EQ(address->v6, c.v6) << c.text;
        EXPECT_EQ(address->bytes[0], c.first) << c.text;
        EXPECT_EQ(address->bytes[15], c.last) << c.text;
    }
    EXPECT_EQ(ParseIpAddress("10.1.2.3")->bytes[3], 3);
    EXPECT_EQ(ParseIpAddress("::ffff:127.0.0.1")->bytes[12], 127);
}

TEST(SocketWakeUp, AWakeFromAnotherThreadEndsTheWait) {
    const SocketWakeUp wake;
    ASSERT_NE(wake.Handle(), kNoHandle);
    std::thread waker([&wake] { wake.Wake(); });
    // Without the wake this would wait an hour and the test time out.
    WaitForSockets({{wake.Handle(), true, false}}, 1h);
    waker.join();
    wake.Clear();
    wake.Wake();
    WaitForSockets({{wake.Handle(), true, false}}, 1h);
}

TEST(BindAddress, ANumericHostResolvesWithItsPortAndFamily) {
    const auto v4 = ResolveBindAddress("127.0.0.1", 8790);
    ASSERT_TRUE(v4.has_value());
    EXPECT_FALSE(v4->v6);
    const auto v6 = ResolveBindAddress("::1", 8790);
    ASSERT_TRUE(v6.has_value());
    EXPECT_TRUE(v6->v6);
    // The port sits in network order right after the family in both kinds of address.
    EXPECT_EQ(v4->bytes[2], 8790 >> 8);
    EXPECT_EQ(v4->bytes[3], 8790 & 0xff);
    EXPECT_EQ(v6->bytes[2], 8790 >> 8);
}

}  // namespace
}  // namespace ferrodot
