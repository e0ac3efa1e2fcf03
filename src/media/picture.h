#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrodot {

// The file extension of a cover picture by its first bytes: "jpg" or "png"; nullopt for any
// other kind, which no container here takes as a cover.
inline std::optional<std::string> PictureExtension(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "png";
    return std::nullopt;
}

}  // namespace ferrodot
