/*
 * Runs tables of inputs through UrlEncode and UrlDecode and compares exact results. Each row holds
 * one call's text, its flags and the expected output, and a loop per table prints the input and
 * flags when a row fails. The last test joins the two functions: it decodes what was encoded, with
 * the same charset flag on both sides.
 */
#include "net/url_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrodot {
namespace {

using namespace std::string_literals;

// With keepUnreserved, letters, digits and '()*-._ stay as they are; without it they become %XX
// too. A space is "+" either way, so "ab 1" gives %61%62+%31. asUtf8 picks the bytes that are
// escaped: UTF-8 when set, otherwise GBK.
struct EncodeCase {
    std::string text;
    bool keepUnreserved;
    bool asUtf8;
    std::string expected;
};

// The s suffix keeps the NUL inside "a\0b"; the expected "a" shows that encoding ends at the first
// NUL.
const EncodeCase kEncodeCases[] = {
    {"", false, false, ""},
    {"", true, true, ""},
    {"a b", false, false, "%61+%62"},
    {"a b", true, false, "a+b"},
    {"ab 1", false, false, "%61%62+%31"},
    {"a b!~", true, false, "a+b%21%7E"},
    {"AZaz09'()*-._", true, false, "AZaz09'()*-._"},
    {"!\"#$%&+,/:;<=>?@[\\]^`{|}~", true, false,
     "%21%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
    {"中", false, false, "%D6%D0"},
    {"中", false, true, "%E4%B8%AD"},
    {"中", true, false, "%D6%D0"},
    {"中 x", true, true, "%E4%B8%AD+x"},
    {"😀", false, false, "%3F"},  // outside GBK
    {"😀", false, true, "%F0%9F%98%80"},
    {"https://a.b/c?d=1&e=f g", true, true, "https%3A%2F%2Fa.b%2Fc%3Fd%3D1%26e%3Df+g"},
    {"a\0b"s, true, false, "a"},
    {"a\0b"s, true, true, "a"},
    {"\t\r\n", true, true, "%09%0D%0A"},
};

TEST(UrlEncode, Cases) {
    for (const auto& c : kEncodeCases) {
        EXPECT_EQ(UrlEncode(c.text, c.keepUnreserved, c.asUtf8), c.expected)
            << c.text << " keep=" << c.keepUnreserved << " utf8=" << c.asUtf8;
    }
}

TEST(UrlEncode, FlagsDefaultToFalse) {
    EXPECT_EQ(UrlEncode("a b"), "%61+%62");
}

struct DecodeCase {
    std::string text;
    bool fromUtf8;
    std::string expected;
};

// A "%" whose next character is no hex digit stays literal and scanning goes on right behind it:
// in "%%41" the first "%" is kept and "%41" becomes "A".
const DecodeCase kDecodeCases[] = {
    {"", false, ""},
    {"", true, ""},
    {"a+b%41", false, "a bA"},
    {"100%", false, "100%"},
    {"%zz", false, "%zz"},
    {"%", false, "%"},
    {"x%00y", false, "x"},
    {"x%00y", true, "x"},
    {"%D6%D0", false, "中"},
    {"%d6%d0", false, "中"},
    {"%E4%B8%AD", true, "中"},
    {"%E4%B8%AD", false, "涓?"},  // UTF-8 bytes taken as GBK
    {"%D6%D0", true, "??"},       // GBK bytes are no UTF-8
    {"%4", false, "\x04"},        // one digit is enough
    {"%4z!", false, "\x04!"},     // and both characters after "%" are consumed
    {"%z4", false, "%z4"},
    {"%%41", false, "%A"},
    {"%2B%25", false, "+%"},
    {"中+文", false, "中 文"},  // literal characters pass through
    {"中+文", true, "中 文"},
    {"SESSDATA=ab%2Ccd%2A; bili_jct=0f", false, "SESSDATA=ab,cd*; bili_jct=0f"},
};

TEST(UrlDecode, Cases) {
    for (const auto& c : kDecodeCases) {
        EXPECT_EQ(UrlDecode(c.text, c.fromUtf8), c.expected) << c.text << " utf8=" << c.fromUtf8;
    }
}

TEST(UrlDecode, UndoesEncodeForEveryByteAndFlag) {
    // Starts at 1 because a NUL would end the text. The characters added must exist in GBK, or the
    // rounds with utf8 false could not get them back.
    std::string all;
    for (int c = 1; c < 128; ++c) all += static_cast<char>(c);
    all += "中文€";
    for (const bool keep : {false, true}) {
        for (const bool utf8 : {false, true}) {
            EXPECT_EQ(UrlDecode(UrlEncode(all, keep, utf8), utf8), all) << keep << utf8;
        }
    }
}

}  // namespace
}  // namespace ferrodot
