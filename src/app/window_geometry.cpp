/*
 * Converts a window's place to and from one line of four numbers, each parsed field being cut off
 * the front of a shared view.
 */
#include "app/window_geometry.h"

#include <charconv>

namespace ferrodot {

namespace {

// Far beyond any desktop, so a hand-edited value cannot ask for a window of absurd size.
constexpr int kMaxCoordinate = 100000;

std::optional<int> Number(std::string_view& text, bool last) {
    const std::size_t comma = text.find(',');
    // A comma must follow each field but the last: "1,2,3" fails at its third field and
    // "1,2,3,4,5" at its fourth.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    const std::string_view field = text.substr(0, comma);
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first odd character without an error, so the end is compared too:
    // "12px" is refused.
    if (error != std::errc() || end != field.data() + field.size() || value < -kMaxCoordinate ||
        value > kMaxCoordinate)
        return std::nullopt;
    text.remove_prefix(last ? text.size() : comma + 1);
    return value;
}

}  // namespace

std::optional<WindowGeometry> ParseWindowGeometry(std::string_view text) {
    const auto left = Number(text, false);
    // Each call needs the view as the one before left it, so the first failure ends the chain and
    // leaves height empty.
    const auto top = left ? Number(text, false) : std::nullopt;
    const auto width = top ? Number(text, false) : std::nullopt;
    const auto height = width ? Number(text, true) : std::nullopt;
    if (!height || *width <= 0 || *height <= 0) return std::nullopt;
    return WindowGeometry{*left, *top, *width, *height};
}

std::string FormatWindowGeometry(const WindowGeometry& geometry) {
    return std::to_string(geometry.left) + "," + std::to_string(geometry.top) + "," +
           std::to_string(geometry.width) + "," + std::to_string(geometry.height);
}

}  // namespace ferrodot
