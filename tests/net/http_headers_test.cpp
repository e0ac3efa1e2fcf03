/*
 * Checks the helpers that prepare a block of request headers held as one string with CR LF between
 * lines. They tidy header names, find the user agent, add missing defaults, append cookies and
 * split the block into lines. Each takes text and returns new text or lines, so the tests share no
 * state.
 */
#include "net/http_headers.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

// Only the first letter and letters after a hyphen are raised; the rest of the name and the value
// stay as given. Lines without a colon are dropped, and so is a final CR LF.
TEST(HttpHeadersTest, NormalizesNames) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"user-agent: X/1.0", "User-Agent: X/1.0"},
        {"content-TYPE: y", "Content-TYPE: y"},
        {"x-a-b:c-d: e-f", "X-A-B:c-d: e-f"},
        {"a: 1\r\nno colon\r\nb: 2\r\n", "A: 1\r\nB: 2"},
        {"\r\n\r\nk:v", "K:v"},
        {"a: 1\nb: 2", "A: 1\nb: 2"},  // only CR LF ends a line here
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeHeaderNames(c.in), c.out) << c.in;
}

// An exactly written "User-Agent:" line wins even when its value is empty, so the last case gives
// "" and not "Z".
TEST(HttpHeadersTest, SessionAgent) {
    const struct {
        const char* headers;
        const char* agent;
    } cases[] = {
        {"", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
        {"Accept: */*", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
        {"User-Agent: X/1.0", "X/1.0"},
        {"Accept: a\r\nUser-Agent:   X/1.0  \r\nB: c", "X/1.0"},
        {"user-agent: Y/2", "Y/2"},             // other capitals: the value after the first colon
        {"Accept: a\r\nuser-agent: Y/2", "a"},  // ... of the whole text, on its line only
        {"User-Agent:\r\nuser-agent: Z", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SessionUserAgent(c.headers), c.agent) << c.headers;
}

// Names already present are recognised in any case and keep their place; missing ones go to the
// end in a fixed order. Content-Type is added for a POST only.
TEST(HttpHeadersTest, CompletesDefaultsInOrder) {
    const char* url = "http://h.example/a?b=1";
    const struct {
        const char* headers;
        bool post;
        const char* out;
    } cases[] = {
        {"", false, "Accept: */*\r\nReferer: http://h.example/a?b=1\r\nAccept-Language: zh-cn"},
        {"User-Agent: X/1.0", true,
         "User-Agent: X/1.0\r\nAccept: */*\r\nReferer: http://h.example/a?b=1\r\n"
         "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
        {"accept: text/html", false,
         "accept: text/html\r\nReferer: http://h.example/a?b=1\r\nAccept-Language: zh-cn"},
        {"REFERER: r\r\naccept-language: en\r\ncontent-type: text/plain", true,
         "REFERER: r\r\naccept-language: en\r\ncontent-type: text/plain\r\nAccept: */*"},
        {"Accept-Language: en", false,
         "Accept-Language: en\r\nAccept: */*\r\nReferer: http://h.example/a?b=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompleteDefaultHeaders(c.headers, url, c.post), c.out);
}

TEST(HttpHeadersTest, CookieLine) {
    EXPECT_EQ(AppendCookieHeader("A: b", ""), "A: b");
    EXPECT_EQ(AppendCookieHeader("A: b", "x=1; y=2"), "A: b\r\nCookie: x=1; y=2");
    EXPECT_EQ(AppendCookieHeader("A: b", "Cookie: x=1"), "A: b\r\nCookie: x=1");
    // The line break is added even when there are no headers before it.
    EXPECT_EQ(AppendCookieHeader("", "x=1"), "\r\nCookie: x=1");
}

// CR, LF and CR LF each end a line here. Blank lines vanish, but ": " stays because it holds more
// than spaces.
TEST(HttpHeadersTest, LinesNeverSpanBreaks) {
    EXPECT_EQ(HeaderLines("\r\nA: 1\r\nB: 2\nC: 3\rjunk\r\n\r\n: \r\n  \r\n"),
              (std::vector<std::string>{"A: 1", "B: 2", "C: 3", ": "}));
}

}  // namespace
}  // namespace ferrodot
