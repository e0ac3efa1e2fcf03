#include "net/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrodot {
namespace {

using namespace std::string_literals;

struct Case {
    std::string utf8;
    std::string local;
};

// Pairs that convert both ways.
const Case kRoundTrips[] = {
    {"", ""},
    {"plain ASCII 123", "plain ASCII 123"},
    {"中", "\xD6\xD0"},
    {"下载 a.mp4", "\xCF\xC2\xD4\xD8 a.mp4"},
    {"€", "\x80"},                 // the one single-byte character above ASCII
    {"\xE3\x80\x80", "\xA1\xA1"},  // full-width space
};

TEST(TextEncoding, ConvertsBothWays) {
    for (const auto& c : kRoundTrips) {
        EXPECT_EQ(Utf8ToLocal(c.utf8), c.local) << c.utf8;
        EXPECT_EQ(LocalToUtf8(c.local), c.utf8) << c.utf8;
    }
}

TEST(TextEncoding, WhatGbkCannotHoldOrIsInvalidBecomesQuestionMark) {
    const Case cases[] = {
        {"a😀b", "a?b"},                     // outside GBK: one "?" per character
        {"x\xFFy", "x?y"},                  // not UTF-8 at all
        {"\xE4\xB8", "??"},                 // cut-off character
        {"\xED\xA0\x80", "???"},            // encoded surrogate
        {"\xC0\xAF", "??"},                 // overlong "/"
        {"中\xFF中", "\xD6\xD0?\xD6\xD0"},  // conversion goes on after the bad byte
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToLocal(c.utf8), c.local) << c.utf8;
}

TEST(TextEncoding, InvalidGbkBecomesQuestionMark) {
    const Case cases[] = {
        {"?", "\x81"},          // lead byte at the end
        {"?\x7F", "\x81\x7F"},  // 0x7F is no second byte
        {"a?b",
         "a\xFF"
         "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalToUtf8(c.local), c.utf8);
}

TEST(TextEncoding, InputEndsAtFirstZeroByte) {
    EXPECT_EQ(Utf8ToLocal("中\0tail"s), "\xD6\xD0");
    EXPECT_EQ(LocalToUtf8("\xD6\xD0\0tail"s), "中");
    EXPECT_EQ(UpToFirstZero("ab\0c"s), "ab");
    EXPECT_EQ(UpToFirstZero("abc"), "abc");
}

TEST(TextEncoding, LongTextsConvertCompletely) {
    std::string utf8;
    std::string local;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "中a";
        local +=
            "\xD6\xD0"
            "a";
    }
    utf8 += "\xFF";
    local += "?";
    EXPECT_EQ(Utf8ToLocal(utf8), local);
    local.pop_back();
    utf8.pop_back();
    EXPECT_EQ(LocalToUtf8(local), utf8);
}

}  // namespace
}  // namespace ferrodot
