/*
 * Checks how SplitHttpUrl breaks an address into a secure flag, host, port and path. The scheme
 * decides the flag and the default port, 443 for https and 80 otherwise, and a missing scheme
 * means plain http. An empty path becomes "/", while the query stays part of the path.
 */
#include "net/http_url.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

TEST(HttpUrlTest, SplitsHostPortAndPath) {
    const struct {
        const char* url;
        bool secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"https://h.example:8443/a/b.php?x=1", true, "h.example", 8443, "/a/b.php?x=1"},
        {"http://h.example", false, "h.example", 80, "/"},
        {"h.example/x", false, "h.example", 80, "/x"},
        {"h.example:81", false, "h.example", 81, "/"},
        {"HTTPS://H.Example/Path/To?Q=A", true, "h.example", 443, "/Path/To?Q=A"},
        {"https://h.example", true, "h.example", 443, "/"},
        {"http://h.example:/x", false, "h.example", 80, "/x"},
        {"http://127.0.0.1:8080/api/?a=b/c", false, "127.0.0.1", 8080, "/api/?a=b/c"},
        {"http://h.example/a?next=http://other/", false, "h.example", 80, "/a?next=http://other/"},
        {"h.example/go?u=http://other.example/", false, "h.example", 80,
         "/go?u=http://other.example/"},
        {"httpsite.example/x", false, "httpsite.example", 80, "/x"},
        {"h.example:99999/x", false, "h.example", 99999, "/x"},
        {"", false, "", 80, "/"},
    };
    for (const auto& c : cases) {
        const HttpTarget target = SplitHttpUrl(c.url);
        EXPECT_EQ(target.secure, c.secure) << c.url;
        EXPECT_EQ(target.host, c.host) << c.url;
        EXPECT_EQ(target.port, c.port) << c.url;
        EXPECT_EQ(target.path, c.path) << c.url;
    }
}

}  // namespace
}  // namespace ferrodot
