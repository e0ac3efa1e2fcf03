#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrodot {

// A window's place as the settings keep it: the frame's top-left corner and the size inside it.
struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowGeometry&) const = default;
};

// "left,top,width,height" in decimal; nullopt for anything else, or for a size that is not
// positive or beyond any screen.
[[nodiscard]] std::optional<WindowGeometry> ParseWindowGeometry(std::string_view text);
std::string FormatWindowGeometry(const WindowGeometry& geometry);

}  // namespace ferrodot
