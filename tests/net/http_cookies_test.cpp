/*
 * Checks, with tables of text pairs, how cookies get from a server's answer into stored cookie
 * text. ResponseCookies picks the name=value items out of raw response headers, and MergeCookies
 * lays such a string over an older one. Both use the same "a=1; b=2" form, so the result of the
 * first can be the fresh side of the second.
 */
#include "net/http_cookies.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

// The header name must match whole but in any case, and what follows the first ";" is dropped. A
// value of "deleted" passes through here; it is the merge that acts on it.
TEST(HttpCookiesTest, ExtractsSetCookies) {
    const struct {
        const char* headers;
        const char* cookies;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n\r\n", "a=1; b=2"},
        {"HTTP/1.1 200 OK\r\nset-cookie:c=3;HttpOnly\r\nSET-COOKIE:  d=4  \r\n\r\n", "c=3; d=4"},
        {"HTTP/1.1 200 OK\r\nX-Set-Cookie: e=5\r\nSet-Cookie2: f=6\r\nSet-Cookie: ;\r\n", ""},
        {"Set-Cookie: sid=a=b; Domain=x\nSet-Cookie: g=deleted", "sid=a=b; g=deleted"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResponseCookies(c.headers), c.cookies) << c.headers;
}

TEST(HttpCookiesTest, MergesNewOverOld) {
    const struct {
        const char* old;
        const char* fresh;
        const char* merged;
    } cases[] = {
        {"a=0; c=3", "a=1; b=deleted", "a=1; c=3"},
        {"", "", ""},
        {"a=1", "", "a=1"},
        {"", "a=1", "a=1"},
        {"  a=1; b=2;  ", "b=3;", "b=3; a=1"},
        {"x=1; y=2; x=1", "z=3", "z=3; x=1; y=2"},  // exact repeats go
        {"flag; k=v", "flag=1", "flag=1; k=v"},     // a name without "=" is the whole item
        {"a=1", "a=deleted", ""},                   // deleting removes the old one as well
        {" a =1", "a=2", "a=2"},                    // names compared trimmed
        {"s=x=y", "t=1", "t=1; s=x=y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MergeCookies(c.old, c.fresh), c.merged) << c.old << " + " << c.fresh;
    }
}

}  // namespace
}  // namespace ferrodot
