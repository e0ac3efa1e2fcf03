/*
 * Converts between bytes and Base64 text. Encoding packs three bytes into 24 bits and cuts these
 * into four 6-bit indexes into the alphabet; decoding strips the blanks, maps characters back
 * through a table built at compile time, and has no error result.
 */
#include "net/base64.h"

#include <array>

namespace ferrodot {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each alphabet character; kNotInAlphabet for every other byte.
constexpr unsigned char kNotInAlphabet = 0xFF;
constexpr std::array<unsigned char, 256> MakeReverse() {
    std::array<unsigned char, 256> table{};
    table.fill(kNotInAlphabet);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

constexpr auto kReverse = MakeReverse();

// The text without blanks and CR LF pairs.
std::string Compact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest[0] == ' ') {
            i += 1;
        } else if (rest.starts_with("\r\n") || rest.starts_with("\xA1\xA1")) {
            // Only the full CR LF pair is dropped; a lone CR or LF stays in the text and later
            // ends its group in Base64Decode.
            i += 2;
        } else if (rest.starts_with("\xE3\x80\x80")) {
            i += 3;
        } else {
            out += rest[0];
            i += 1;
        }
    }
    return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Bytes past the end count as zero, so a short last group is built like the others and "="
    // takes the unused places: "M" (0x4D) gives the indexes 19 and 16, hence "TQ==".
    const auto at = [&](std::size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    const std::string compact = Compact(text);
    std::string out;
    out.reserve(compact.size() / 4 * 3 + 3);
    // Overwritten by each group, so the last one decides the trimming; the initial 4 means that
    // empty input is not trimmed.
    std::size_t validInLastGroup = 4;
    for (std::size_t start = 0; start < compact.size(); start += 4) {
        unsigned value[4] = {0, 0, 0, 0};
        std::size_t valid = 0;
        while (valid < 4 && start + valid < compact.size()) {
            const unsigned char v = kReverse[static_cast<unsigned char>(compact[start + valid])];
            if (v == kNotInAlphabet) break;
            value[valid++] = v;
        }
        // "TWFu" has the values 19, 22, 5 and 46, which give 77, 97 and 110, or "Man"; the mask
        // drops the bits that belong to the byte before.
        out += static_cast<char>((value[0] << 2 | value[1] >> 4) & 0xFF);
        out += static_cast<char>((value[1] << 4 | value[2] >> 2) & 0xFF);
        out += static_cast<char>((value[2] << 6 | value[3]) & 0xFF);
        validInLastGroup = valid;
    }
    // A last group cut short after two or three characters carries one or two bytes.
    if (validInLastGroup == 2) out.resize(out.size() - 2);
    // "TWE=" stops at the "=" with three characters read, so the third byte, made from filler
    // zeros, goes and "Ma" remains.
    if (validInLastGroup == 3) out.resize(out.size() - 1);
    return out;
}

}  // namespace ferrodot
