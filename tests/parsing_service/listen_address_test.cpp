/*
 * Checks how text becomes a listen address and how one request becomes one log line, by comparing
 * the results with fixed expectations.
 */
#include "parsing_service/listen_address.h"

#include <gtest/gtest.h>

#include "parsing_service/request_log.h"

namespace ferrodot::parsing {
namespace {

TEST(ListenAddressTest, HostAndPort) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8790", "127.0.0.1", 8790},
        {"0.0.0.0:1", "0.0.0.0", 1},
        {"[::1]:8790", "::1", 8790},
        {"localhost:65535", "localhost", 65535},
        {"127.0.0.1", nullptr, 0},
        {"127.0.0.1:0", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {":8790", nullptr, 0},
        {"::1:8790", nullptr, 0},
        {"[]:8790", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = ParseListenAddress(c.text);
        // A mismatch ends the test here, so the cases after it are not run; the optional is read
        // below only when it holds a value.
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        if (address) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
        }
    }
}

TEST(RequestLogTest, OneLineWithoutControlCharacters) {
    EXPECT_EQ(RequestLogLine({"auto", "https://b23.tv/x", 200, std::chrono::milliseconds(12)}),
              "auto https://b23.tv/x 200 12ms");
    EXPECT_EQ(RequestLogLine({"", "a\nFORGED 200 1ms\r", -404, std::chrono::milliseconds(3)}),
              "- a?FORGED 200 1ms? -404 3ms");
    // The 400 characters are cut to 300 and followed by "...": 16 characters of fixed text plus
    // 300 make 316. The empty braces are a duration of zero, printed as 0ms.
    EXPECT_EQ(RequestLogLine({"auto", std::string(400, 'x'), 200, {}}).size(),
              std::string("auto  200 0ms...").size() + 300);
}

}  // namespace
}  // namespace ferrodot::parsing
