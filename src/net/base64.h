#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

std::string Base64Encode(std::string_view bytes);
// Lenient: skips what is not Base64 and stops at padding.
std::string Base64Decode(std::string_view text);

}  // namespace ferrodot
