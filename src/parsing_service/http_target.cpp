/*
 * Splits a request target at its first "?", compares paths and reads a length, all without shared
 * state. The split results are views into the caller's text, which must outlive them.
 */
#include "parsing_service/http_target.h"

#include <charconv>

namespace ferrodot::parsing {

std::string_view TargetPath(std::string_view target) {
    // With no "?", find gives npos and substr takes the whole target.
    return target.substr(0, target.find('?'));
}

std::string_view TargetQuery(std::string_view target) {
    const std::size_t mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

bool SamePath(std::string_view requested, std::string_view served) {
    // Every byte of the served path is compared, whatever the requested one holds.
    unsigned char difference = requested.size() == served.size() ? 0 : 1;
    for (std::size_t i = 0; i < served.size(); ++i) {
        // A shorter request is padded with zero bytes; the size check above has already set
        // difference, so padding can't produce a match.
        const char asked = i < requested.size() ? requested[i] : '\0';
        difference |= static_cast<unsigned char>(asked ^ served[i]);
    }
    return difference == 0;
}

std::optional<std::size_t> ContentLength(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::size_t length = 0;
    if (value.empty() || value.front() == '+' || value.front() == '-') return std::nullopt;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // "12a" parses as 12 but stops at the "a", so end tells it from a clean number; overflow sets
    // error.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
}

}  // namespace ferrodot::parsing
