/*
 * Converts text between UTF-8 and GBK, and checks and cuts UTF-8 by its bytes. Both conversions
 * loop over ConvertText: where it stops, a "?" is written, the input is moved past that place and
 * the conversion goes on from there. Utf8CharLength decides what counts as one character, both for
 * that step in Utf8ToLocal and for ReplaceInvalidUtf8.
 */
#include "net/text_encoding.h"

#include "os/text_codec.h"

namespace ferrodot {

std::string_view UpToFirstZero(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

std::size_t Utf8CharLength(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    // `pos` must not lie beyond the end, or this subtraction wraps round.
    const std::size_t left = text.size() - pos;
    if (left == 0) return 0;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;   // bounds of the second byte, which rule out overlong forms,
    unsigned char high = 0xBF;  // surrogates and code points above U+10FFFF
    // C0 and C1 could only start overlong forms and 80 to BF only continue a character, so as lead
    // bytes they end in the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so nothing past the end is read. E0 80 80 fails because its
    // second byte is below A0.
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte cut off; while it continues a character, the cut moves back. For
    // "a" and a three-byte character with limit 3, `end` goes 3, 2, 1 and "a" is left.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string ReplaceInvalidUtf8(std::string_view bytes, std::string_view replacement) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8CharLength(bytes, i);
        if (length == 0) {
            out += replacement;
            // Moves on by one byte only, so a cut-off E4 BD at the end gives two replacements.
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string Utf8ToLocal(std::string_view utf8) {
    std::string_view in = UpToFirstZero(utf8);
    std::string out;
    out.reserve(in.size());
    while (ConvertText(TextCodec::Utf8ToGbk, in, out) == Conversion::Stopped) {
        // Stopped at an invalid byte or at a character GBK cannot hold: either way one "?".
        const std::size_t length = Utf8CharLength(in, 0);
        out += '?';
        // At least one byte goes each time, so the loop ends; a valid character goes whole and
        // leaves a single "?".
        in.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

std::string LocalToUtf8(std::string_view local) {
    std::string_view in = UpToFirstZero(local);
    std::string out;
    // A two-byte GBK character mostly takes three bytes in UTF-8, hence half as much again.
    out.reserve(in.size() + in.size() / 2);
    while (ConvertText(TextCodec::GbkToUtf8, in, out) == Conversion::Stopped) {
        out += '?';
        in.remove_prefix(1);
    }
    return out;
}

}  // namespace ferrodot
