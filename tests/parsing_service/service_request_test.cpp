/*
 * Checks how the text of a posted form or of an address query is split into named fields. Ordinary
 * fields are cut at each ampersand and URL-decoded, while the cookie comes last and is taken raw,
 * ampersands included, with just one valid mirror field split off its end. The form and query
 * parsers are compared on the same kind of text because they differ in how they treat escaped
 * spaces inside the cookie.
 */
#include "parsing_service/service_request.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrodot::parsing {
namespace {

struct CookieCase {
    const char* text;
    // Chooses the parser: true for ParseQueryText, false for ParseFormText.
    bool query;
    const char* cookie;
    const char* mirror;  // nullptr: absent
};

// Only a final mirror=0 or mirror=1 is split off. From cookie=x&mirror=1&mirror=0 the last field
// gives mirror 0 and the cookie keeps x&mirror=1; mirror=2 is no valid value, so it stays part of
// the cookie.
TEST(ServiceRequestTest, CookieIsTakenRawUpToATrailingMirrorField) {
    const CookieCase cases[] = {
        {"do=auto&url=x&cookie=a=b", false, "a=b", nullptr},
        {"do=auto&url=x&cookie=", false, "", nullptr},
        {"do=auto&url=x&cookie=SESSDATA=1%2C2; b=c+d&e", false, "SESSDATA=1%2C2; b=c+d&e", nullptr},
        {"do=auto&p=1&cookie=a=b&mirror=1", false, "a=b", "1"},
        {"do=auto&p=1&cookie=a=b&mirror=0", false, "a=b", "0"},
        {"do=auto&p=1&cookie=a=b&mirror=2", false, "a=b&mirror=2", nullptr},
        {"do=auto&p=1&cookie=x&mirror=1&mirror=0", false, "x&mirror=1", "0"},
        {"cookie=only", false, "only", nullptr},
        // A downloader escapes the spaces of an address; nothing else of the cookie changes.
        {"do=auto_url_direct&dash=video&cookie=a=1;%20b=2%2C3", true, "a=1; b=2%2C3", nullptr},
        {"do=auto_url_direct&dash=video&cookie=a=1;%20b", false, "a=1;%20b", nullptr},
    };
    for (const CookieCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ServiceRequest request = c.query ? ParseQueryText(c.text) : ParseFormText(c.text);
        EXPECT_EQ(request.Get("cookie"), c.cookie);
        // Has tells an absent field from one with an empty value, so a mirror text left in the
        // cookie must not show up as a field as well.
        EXPECT_EQ(request.Has("mirror"), c.mirror != nullptr);
        if (c.mirror) {
            EXPECT_EQ(request.Get("mirror"), c.mirror);
        }
    }
}

TEST(ServiceRequestTest, OtherFieldsAreUrlDecoded) {
    const ServiceRequest request = ParseFormText(
        "do=auto&url=%61+%62%2F%E6%B5%8B&qn=80&type=dash&get_video_url=0&empty=&bare&"
        "clientkey=K&client=6.4&cookie=c");
    EXPECT_EQ(request.Get("do"), "auto");
    // The client escapes every byte of its local (GBK) text: %B2%E2 is "测".
    EXPECT_EQ(ParseFormText("url=%B2%E2").Get("url"), "测");
    // %61+%62%2F becomes "a b/", the plus sign standing for a space. Only these four characters
    // are compared, so the check says nothing of how the three bytes after them are converted.
    EXPECT_EQ(request.Get("url").substr(0, 4), "a b/");
    EXPECT_EQ(request.Get("qn"), "80");
    EXPECT_EQ(request.Get("get_video_url"), "0");
    // A field counts as present with nothing after its equals sign, and even without an equals
    // sign.
    EXPECT_TRUE(request.Has("empty"));
    EXPECT_TRUE(request.Has("bare"));
    EXPECT_FALSE(request.Has("p"));
    EXPECT_EQ(request.Get("client"), "6.4");
    EXPECT_EQ(request.Get("cookie"), "c");
}

TEST(ServiceRequestTest, AddressQueriesKeepTheSeasonPageAddress) {
    // The address is written into the query unescaped; its colon and slashes must come through,
    // and the next ampersand ends it.
    const ServiceRequest request = ParseQueryText(
        "do=auto_url_direct&url=https://www.bilibili.com/bangumi/play/ss7&p=2&qn=80&type=dash"
        "&dash=audio&clientkey=K&client=6.4&cookie=");
    EXPECT_EQ(request.Get("url"), "https://www.bilibili.com/bangumi/play/ss7");
    EXPECT_EQ(request.Get("p"), "2");
    EXPECT_EQ(request.Get("dash"), "audio");
    EXPECT_EQ(request.Get("cookie"), "");
    EXPECT_EQ(ParseQueryText("").fields.size(), 0u);
}

}  // namespace
}  // namespace ferrodot::parsing
