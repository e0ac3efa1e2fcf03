/*
 * Checks which addresses a component may be downloaded from: https with a host, or plain http to
 * the loopback host.
 */
#include "update/component_address.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(ComponentAddressTest, OnlyHttpsOrTheLoopbackHostIsTrusted) {
    const struct {
        const char* address;
        bool trusted;
    } cases[] = {
        {"https://files.example/ffmpeg", true},
        {"HTTPS://files.example:8443/a?b=c", true},
        {"http://127.0.0.1:8080/ffplay", true},
        {"http://127.3.4.5/ffplay", true},
        {"http://localhost/ffplay", true},
        {"http://[::1]:9000/ffplay", true},
        {"http://files.example/ffmpeg", false},
        {"http://127.0.0.1.files.example/ffmpeg", false},
        {"http://127.0.0.1@files.example/ffmpeg", false},
        {"http://localhost.files.example/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.256/", false},
        {"ftp://127.0.0.1/ffmpeg", false},
        {"https://", false},
        {"https:///path", false},
        {"https://files.example/a b", false},
        {"https://files.example/a\\@b", false},
        {"", false},
        {"-O/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedComponentAddress(c.address), c.trusted) << c.address;
}

}  // namespace
}  // namespace ferrodot
