/*
 * Percent-encodes and decodes text byte by byte, in GBK or UTF-8. UrlEncode first brings the text
 * into the chosen encoding and then escapes its bytes. UrlDecode turns the escapes into raw bytes
 * with DecodeBytes and makes UTF-8 of them only afterwards, since one character may be spread over
 * several escapes.
 */
#include "net/url_encoding.h"

#include "net/text_encoding.h"

namespace ferrodot {
namespace {

bool IsKept(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '_':
            return true;
        default:
            return false;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string DecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
            ++i;
        } else if (c == '%') {
            int value = 0;
            int digits = 0;
            // Reads up to two hex digits and stops at the first other character. "%4G" gives the
            // byte 04 and the G is passed over; "%G1" keeps its "%", and "G1" follows as plain
            // text.
            for (std::size_t k = i + 1; k < text.size() && k <= i + 2; ++k) {
                const int digit = HexValue(text[k]);
                if (digit < 0) break;
                value = value * 16 + digit;
                ++digits;
            }
            if (digits == 0) {
                out += '%';
                ++i;
            } else {
                out += static_cast<char>(value);
                i += 3;  // past both characters after the "%", even when only one was a digit
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string UrlEncode(std::string_view text, bool keepUnreserved, bool asUtf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Owns the GBK bytes that `source` views, so it must live as long as `source`; with asUtf8 the
    // view points into the caller's text instead.
    const std::string local = asUtf8 ? std::string() : Utf8ToLocal(text);
    const std::string_view source = asUtf8 ? UpToFirstZero(text) : std::string_view(local);
    std::string out;
    out.reserve(source.size() * 3 + 1);
    for (const char ch : source) {
        const auto c = static_cast<unsigned char>(ch);
        if (keepUnreserved && IsKept(c)) {
            out += ch;
        } else if (c == ' ') {
            // A "+" in the input is not among the kept characters and goes out as %2B, so decoding
            // can tell it from a space.
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text, bool fromUtf8) {
    // Cut twice, as %00 can bring in a zero byte that the text did not have. The view into the
    // result of DecodeBytes holds until this statement ends.
    if (fromUtf8) return ReplaceInvalidUtf8(UpToFirstZero(DecodeBytes(UpToFirstZero(text))), "?");
    // Both conversions make the same cuts themselves.
    return LocalToUtf8(DecodeBytes(Utf8ToLocal(text)));
}

}  // namespace ferrodot
