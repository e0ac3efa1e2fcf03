#include "site/cookie_value.h"

namespace ferrodot::site {

bool IsCookieValue(std::string_view text, std::size_t maxBytes) {
    if (text.empty() || text.size() > maxBytes) return false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == ';' || c == ',' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

}  // namespace ferrodot::site
