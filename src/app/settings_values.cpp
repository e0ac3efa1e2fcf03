/*
 * Turns setting texts into flags and numbers and flags into text; a text that doesn't fit gives
 * false or 0, not an error.
 */
#include <cctype>

#include "app/settings_store.h"

namespace ferrodot {

bool ReadFlag(std::string_view text) {
    return text == "真";
}

const char* FlagText(bool value) {
    return value ? "真" : "假";
}

std::int64_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The check comes before the multiplication: up to 922337203685477579, ten times the value
        // plus 9 still fits.
        if (value > (INT64_MAX - 9) / 10) break;  // saturate instead of overflowing
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace ferrodot
