/*
 * Checks JsonDocument, which parses a JSON text once and then answers questions about it by path,
 * such as "data.list[0].cid". Parse replaces the whole tree or, on failure, leaves a null root.
 * GetText, GetNumber, Exists and Count read that tree and turn bad or missing paths into empty
 * answers instead of errors. The path tests share one parsed sample, while the parse tests build
 * their own documents to check limits, member order and reuse.
 */
#include "net/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrodot {
namespace {

// This is a raw string, so the JSON parser and not the C++ compiler resolves its escapes: the
// title becomes T, a space, the character U+4E2D, a backslash and a quote.
constexpr const char* kAnswer = R"({
  "code": 200,
  "msg": "ok",
  "data": {
    "title": "T \u4e2d\\\"",
    "list": [ { "cid": 123 }, { "cid": "456" } ],
    "mirror": null,
    "flag": false, "zero": 0, "empty": "",
    "yes": true, "yesText": "true",
    "pair": [1, 2], "mixed": [1, "a", null, [2, [3]], {"k": 1}, true, 1.5],
    "nested": { "a b": { "x": 1e21 } },
    "ratio": 0.1, "big": 123456789012, "negzero": -0.0, "huge": 123456789012345678901234567890,
    "odd": "12.5", "bad": "12abc"
  },
  "0": "zero-key"
})";

class JsonDocumentTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test asks questions of a
    // half-prepared document.
    void SetUp() override { ASSERT_TRUE(doc.Parse(kAnswer)); }
    JsonDocument doc;
};

TEST_F(JsonDocumentTest, TextOfPaths) {
    const struct {
        const char* path;
        const char* text;
        const char* json;
    } cases[] = {
        {"code", "200", "200"},
        {"data.title", "T \xe4\xb8\xad\\\"", "\"T \xe4\xb8\xad\\\\\\\"\""},
        {"data.list[0].cid", "123", "123"},
        {"data.list[1].cid", "456", R"("456")"},
        {"data.list[2].cid", "", ""},
        {"data.mirror", "", "null"},
        {"data.nothing", "", ""},
        {"data.nothing.deeper", "", ""},
        {"data.mirror.deeper", "", ""},
        {"data.flag", "false", "false"},
        {"data.zero", "0", "0"},
        {"data.empty", "", R"("")"},
        {"data.yes", "true", "true"},
        {"data.yesText", "true", R"("true")"},
        {"data.pair", "1,2", "[1,2]"},
        {"data.mixed", "1,a,,2,3,[object Object],true,1.5",
         R"([1,"a",null,[2,[3]],{"k":1},true,1.5])"},
        {"data.list[0]", "[object Object]", R"({"cid":123})"},
        {"data['nested']['a b'].x", "1e+21", "1e+21"},
        {"data[\"nested\"][\"a b\"][\"x\"]", "1e+21", "1e+21"},
        {"data.ratio", "0.1", "0.1"},
        {"data.big", "123456789012", "123456789012"},
        {"data.negzero", "0", "0"},
        {"data.huge", "1.2345678901234568e+29", "1.2345678901234568e+29"},
        {"data.pair['1']", "2", "2"},
        {"[0]", "zero-key", R"("zero-key")"},  // an index on an object names a member
        {"0", "", ""},                         // a name cannot start with a digit
        {"['0']", "zero-key", R"("zero-key")"},
        {"data.title[0]", "", ""},
        {"data.pair.length", "", ""},
        // malformed paths lead nowhere
        {"data..title", "", ""},
        {".data", "", ""},
        {"data.", "", ""},
        {"data.list[", "", ""},
        {"data.list[0", "", ""},
        {"data.list[-1]", "", ""},
        {"data.list[x]", "", ""},
        {"data.list[99999999999999999999999]", "", ""},
        {"data['unterminated]", "", ""},
        {"data title", "", ""},
    };
    for (const auto& c : cases) {
        // Plain text follows script rules: arrays join their items with commas, null items become
        // empty and inner arrays flatten. So [1,"a",null,[2,[3]]] would read "1,a,,2,3".
        EXPECT_EQ(doc.GetText(c.path), c.text) << c.path;
        // With true the value comes back as JSON, which tells cases apart that plain text merges:
        // null gives "null", an empty string gives two quotes, and a missing path gives nothing.
        EXPECT_EQ(doc.GetText(c.path, true), c.json) << c.path;
    }
}

TEST_F(JsonDocumentTest, NumbersExistenceAndCounts) {
    const struct {
        const char* path;
        double number;
        bool exists;
        long long count;
    } cases[] = {
        {"code", 200, true, 0},
        {"data.list", 0, true, 2},
        {"data.list[0].cid", 123, true, 0},
        {"data.list[1].cid", 456, true, 0},
        {"data.title", 0, true, 0},
        {"data.mirror", 0, false, 0},
        {"data.nothing", 0, false, 0},
        {"data.nothing.x.y", 0, false, 0},
        {"data.flag", 0, true, 0},
        {"data.zero", 0, true, 0},
        {"data.empty", 0, true, 0},
        {"data.yes", 1, true, 0},
        {"data.mixed", 0, true, 7},
        {"data.ratio", 0.1, true, 0},
        {"data.odd", 12.5, true, 0},
        {"data.bad", 0, true, 0},
        {"", 0, true, 0},
    };
    for (const auto& c : cases) {
        // A string counts as a number only if all of it is one: "12.5" gives 12.5 but "12abc"
        // gives 0. True gives 1.
        EXPECT_DOUBLE_EQ(doc.GetNumber(c.path), c.number) << c.path;
        // A null value counts as absent, just like a path that leads nowhere, whereas false, 0 and
        // "" exist.
        EXPECT_EQ(doc.Exists(c.path), c.exists) << c.path;
        // Only arrays have a count, and only their direct items are counted, so data.mixed gives 7
        // despite its inner arrays. The root object gives 0.
        EXPECT_EQ(doc.Count(c.path), c.count) << c.path;
    }
}

// Beyond plain syntax errors, Parse refuses a lone surrogate, a number too large for a double and
// very deep nesting. 500 levels must pass while 100000 must fail cleanly and not exhaust the
// stack.
TEST(JsonDocumentParseTest, AcceptsOnlyJsonThatIsNotNull) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"null", false},
        {" null ", false},
        {"{", false},
        {"{\"a\":1,}", false},
        {"{'a':1}", false},
        {"{\"a\":1} trailing", false},
        {"[1,2", false},
        {"\"\\ud800\"", false},
        {"1e400", false},
        {"{}", true},
        {"[]", true},
        {"0", true},
        {"false", true},
        {"\"text\"", true},
        {" \r\n{\"a\" : [ 1 , 2 ] }\r\n", true},
        {std::string(100000, '[') + std::string(100000, ']'), false},
        {std::string(100000, '{'), false},
        {std::string(500, '[') + std::string(500, ']'), true},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        // The message is cut to 40 characters because some inputs are 200000 long.
        EXPECT_EQ(doc.Parse(c.text), c.ok) << c.text.substr(0, 40);
    }
}

// Before any Parse the root is an empty object, not null, so the empty path exists. This differs
// from the state after a failed Parse.
TEST(JsonDocumentParseTest, FreshDocumentIsAnEmptyObject) {
    JsonDocument doc;
    EXPECT_TRUE(doc.Exists(""));
    EXPECT_EQ(doc.GetText("", true), "{}");
    EXPECT_EQ(doc.GetText(""), "[object Object]");
    EXPECT_FALSE(doc.Exists("code"));
}

// A failed Parse also discards the earlier good content, so a caller that ignores the result
// cannot read stale values. The root itself prints as "null", but a path below it gives an empty
// string.
TEST(JsonDocumentParseTest, FailedParseLeavesNullRoot) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"code":200})"));
    EXPECT_FALSE(doc.Parse("{broken"));
    EXPECT_FALSE(doc.Exists(""));
    EXPECT_FALSE(doc.Exists("code"));
    EXPECT_EQ(doc.GetNumber("code"), 0);
    EXPECT_EQ(doc.GetText("", true), "null");
    EXPECT_EQ(doc.GetText("code", true), "");
}

// Nothing is merged: a member of the first text that the second lacks must be gone.
TEST(JsonDocumentParseTest, SecondParseForgetsTheFirst) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"a":1,"b":{"c":2}})"));
    ASSERT_TRUE(doc.Parse(R"({"d":3})"));
    EXPECT_FALSE(doc.Exists("a"));
    EXPECT_FALSE(doc.Exists("b.c"));
    EXPECT_EQ(doc.GetText("", true), R"({"d":3})");
}

// A repeated name keeps its first position but takes its last value, so z stays in front with 3.
// The name "1" is not moved forward as a script engine would do, and [0][1] finds it as a member.
TEST(JsonDocumentParseTest, RootArrayAndMemberOrder) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"([{"z":1,"a":2,"z":3,"1":4}, "x"])"));
    EXPECT_EQ(doc.Count(""), 2);
    EXPECT_EQ(doc.GetText("[0].z"), "3");
    EXPECT_EQ(doc.GetText("[0][1]"), "4");
    EXPECT_EQ(doc.GetText("[0]", true), R"({"z":3,"a":2,"1":4})");
    EXPECT_EQ(doc.GetText("[1]"), "x");
    EXPECT_EQ(doc.GetText("", true), R"([{"z":3,"a":2,"1":4},"x"])");
}

TEST(JsonDocumentParseTest, EscapesControlCharactersInJsonText) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"s":"a\u0001\b\f\n\r\t/\u007f"})"));
    EXPECT_EQ(doc.GetText("s"), "a\x01\b\f\n\r\t/\x7f");
    // The slash and the 0x7F character are written unescaped. The expected text is joined from two
    // literals because a raw string cannot express \x7f.
    EXPECT_EQ(doc.GetText("s", true), R"("a\u0001\b\f\n\r\t/)"
                                      "\x7f\"");
}

// Inside a string each bad byte gives one U+FFFD, so the cut-off pair E4 B8 gives two.
TEST(JsonDocumentParseTest, InvalidUtf8BecomesReplacementCharacters) {
    JsonDocument doc;
    // The literal is split after \xff because the following b would otherwise be read as another
    // hex digit.
    ASSERT_TRUE(
        doc.Parse("{\"t\":\"a\xff"
                  "b\xe4\xb8\"}"));
    EXPECT_EQ(doc.GetText("t"),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd\xef\xbf\xbd");
    // Outside a string a bad byte is a syntax error, not something to replace.
    EXPECT_FALSE(doc.Parse("\xff"));
}

// The content goes to the new document, and the old one must still answer lookups and accept
// another Parse.
TEST(JsonDocumentParseTest, MovedDocumentStaysUsable) {
    JsonDocument first;
    ASSERT_TRUE(first.Parse(R"({"a":1})"));
    JsonDocument second = std::move(first);
    EXPECT_EQ(second.GetNumber("a"), 1);
    EXPECT_FALSE(first.Exists("a"));  // NOLINT(bugprone-use-after-move): moved-from stays safe
    EXPECT_TRUE(first.Parse(R"({"b":2})"));
    EXPECT_EQ(first.GetNumber("b"), 2);
}

// An object with `count` members "k0":0, "k1":1, ... in that order.
std::string ObjectOfKeys(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

TEST(JsonDocumentParseTest, LargeObjectsAreFoundByNameAndKeepTheirOrder) {
    // Before names were indexed, building and asking this object took hours.
    constexpr int kKeys = 200'000;
    std::string text = ObjectOfKeys(kKeys);
    // Inserting at size() - 1 puts the text just before the closing brace. It repeats one early
    // name and the very last one, so replacement is checked at both ends.
    text.insert(text.size() - 1, R"(,"k7":"again","k199999":"last")");
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(text));
    long long found = 0;
    // Each name is looked up once, which makes slow lookups show as a very long run.
    for (int i = 0; i < kKeys; ++i) found += doc.Exists("k" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(found, kKeys);
    EXPECT_EQ(doc.GetNumber("k123456"), 123456);
    EXPECT_EQ(doc.GetText("k7"), "again");
    EXPECT_EQ(doc.GetText("k199999"), "last");
    EXPECT_FALSE(doc.Exists("k200000"));
    // The repeated k7 must show its new value in its old place between k6 and k8.
    EXPECT_TRUE(doc.GetText("", true).starts_with(R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,)"
                                                  R"("k6":6,"k7":"again","k8":8,)"));
}

// Lookups must follow the value now stored under a name. Here "a" goes from 40 members to one and
// back to 40, and "b" from an array to a small object, so anything remembered from a replaced
// value would show up as a wrong hit or miss.
TEST(JsonDocumentParseTest, ReplacedObjectsAreFoundByTheirNewMembers) {
    const std::string big = ObjectOfKeys(40);
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"a":)" + big + R"(,"b":[)" + big + R"(],"a":{"x":1},"a":)" + big +
                          R"(,"b":{"k3":"new"}})"));
    EXPECT_EQ(doc.GetNumber("a.k39"), 39);
    EXPECT_FALSE(doc.Exists("a.x"));
    EXPECT_EQ(doc.GetText("b.k3"), "new");
    EXPECT_FALSE(doc.Exists("b.k4"));
    EXPECT_EQ(doc.GetText("", true), R"({"a":)" + big + R"(,"b":{"k3":"new"}})");
}

// 250000 different names are the most one object may hold. One more makes the whole Parse fail,
// which also drops the document accepted just before.
TEST(JsonDocumentParseTest, ObjectWithTooManyMembersIsRefused) {
    JsonDocument doc;
    EXPECT_TRUE(doc.Parse(ObjectOfKeys(250'000)));
    EXPECT_FALSE(doc.Parse(ObjectOfKeys(250'001)));
    EXPECT_FALSE(doc.Exists("k0"));
    // Repeated names count once.
    std::string repeated = ObjectOfKeys(250'000);
    repeated.insert(repeated.size() - 1, R"(,"k0":1,"k1":2)");
    EXPECT_TRUE(doc.Parse(repeated));
}

}  // namespace
}  // namespace ferrodot
