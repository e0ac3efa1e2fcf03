/*
 * Checks how links are picked out of pasted text. FindLinks collects full addresses, known hosts
 * without a scheme and bare ids, which it turns into pages of the given site; LinksToParse builds
 * on the same recognition but falls back to the text itself when there is no link.
 */
#include "service_client/pasted_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrodot {
namespace {

using Links = std::vector<std::string>;
constexpr const char* kSite = "https://www.bilibili.com";

// An empty list means that nothing in the text may be taken for a link.
struct LinkCase {
    const char* text;
    Links links;
};

TEST(PastedLinks, FindsAddressesAndBareIdsInWhatUsersPaste) {
    // Prefix case is normalised but a BV id's remaining characters are kept: EP123456 becomes
    // ep123456, bv1xx411c7mD becomes BV1xx411c7mD. Closing brackets and full-width punctuation end
    // a link. A BV id one character too long and a 19-digit number are refused.
    const LinkCase cases[] = {
        {"https://www.bilibili.com/video/BV1xx411c7mD?p=2",
         {"https://www.bilibili.com/video/BV1xx411c7mD?p=2"}},
        // The site's share text: title in brackets, then the short link.
        {"【一部作品-哔哩哔哩】 https://b23.tv/AbC12xy", {"https://b23.tv/AbC12xy"}},
        {"看这个https://b23.tv/AbC12xy，很好看", {"https://b23.tv/AbC12xy"}},
        {"(https://www.bilibili.com/bangumi/play/ss33001).",
         {"https://www.bilibili.com/bangumi/play/ss33001"}},
        {"\"HTTP://m.bilibili.com/video/av170001\"", {"HTTP://m.bilibili.com/video/av170001"}},
        {"ss33001", {"https://www.bilibili.com/bangumi/play/ss33001"}},
        {"  EP123456 ", {"https://www.bilibili.com/bangumi/play/ep123456"}},
        {"md28220978", {"https://www.bilibili.com/bangumi/media/md28220978"}},
        {"av170001", {"https://www.bilibili.com/video/av170001"}},
        {"bv1xx411c7mD", {"https://www.bilibili.com/video/BV1xx411c7mD"}},
        {"【番剧】ss33001】", {"https://www.bilibili.com/bangumi/play/ss33001"}},
        {"www.bilibili.com/video/BV1xx411c7mD", {"https://www.bilibili.com/video/BV1xx411c7mD"}},
        {"b23.tv/AbC12xy", {"https://b23.tv/AbC12xy"}},
        // Several at once, one per line or with blanks between; each once.
        {"ss1\r\nhttps://b23.tv/x\nav2 ss1",
         {"https://www.bilibili.com/bangumi/play/ss1", "https://b23.tv/x",
          "https://www.bilibili.com/video/av2"}},
        // Words that only look like ids, and hosts of other sites without a scheme.
        {"ssd ss ep1x av-1 BV1short BV1xx411c7mDx", {}},
        {"example.com/video/av1 bilibili.com.evil.test/x", {}},
        {"ss1234567890123456789", {}},
        {"https://", {}},
        {"", {}},
    };
    for (const LinkCase& c : cases) {
        EXPECT_EQ(FindLinks(c.text, kSite), c.links) << c.text;
    }
}

// A bare id takes the scheme of the configured site, http here, whereas a host pasted without a
// scheme gets https even when it is that same site.
TEST(PastedLinks, BareIdsBecomePagesOfTheConfiguredSite) {
    EXPECT_EQ(FindLinks("ss9 b23.tv/s site.test/video/av1", "http://site.test"),
              (Links{"http://site.test/bangumi/play/ss9", "https://b23.tv/s",
                     "https://site.test/video/av1"}));
}

// Without a link the result is one entry holding the whole text, even an empty one. Once a link is
// found, the words around it are dropped, so "x ss1" yields only the page of ss1.
TEST(PastedLinks, TextWithoutLinksIsSentAsItIs) {
    EXPECT_EQ(LinksToParse("a b", kSite), (Links{"a b"}));
    EXPECT_EQ(LinksToParse("", kSite), (Links{""}));
    EXPECT_EQ(LinksToParse("x ss1", kSite), (Links{"https://www.bilibili.com/bangumi/play/ss1"}));
}

}  // namespace
}  // namespace ferrodot
