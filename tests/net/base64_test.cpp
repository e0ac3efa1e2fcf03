#include "net/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrodot {
namespace {

using namespace std::string_literals;

struct Case {
    std::string bytes;
    std::string text;
};

const Case kStandard[] = {
    {"", ""},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {"abc", "YWJj"},
    {"abcd", "YWJjZA=="},
    {"\0\0\0"s, "AAAA"},
    {"\xFF\xFE\xFD", "//79"},
    {"\xD6\xD0\r\n12345\r\n0", "1tANCjEyMzQ1DQow"},
};

TEST(Base64, StandardFormBothWays) {
    for (const auto& c : kStandard) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text);
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(Base64Decode(Base64Encode(part)), part);
    }
}

TEST(Base64, DecodeIsLenient) {
    const Case cases[] = {
        {"abc", "YW Jj"},             // blank
        {"abc", "YW\r\nJj"},          // CR LF pair
        {"abc", "Y\xA1\xA1WJj"},      // GBK full-width space
        {"abc", "YWJ\xE3\x80\x80j"},  // the same in UTF-8
        {"a", "YQ"},                  // no padding
        {"A", "QQ=="},
        {"A", "QQ"},
        {"AB", "QUI="},
        {"AB", "QUI"},
        {"a\0\0a"s, "YQ==YQ=="},  // padding inside ends only its own group
        {"@\0\0"s, "Q"},          // a group cut after one character gives three bytes
        {"\0\0\0"s, "===="},
        {"h\0\0"s, "a\nbc"},  // a lone LF is no separator: it ends its group
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace ferrodot
