#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Input is UTF-8. With asUtf8 false the bytes are encoded as GBK, with asUtf8 true as UTF-8.
// Byte-wise, upper-case %XX, space as "+"; with keepUnreserved letters, digits and the seven
// characters ' ( ) * - . _ stay as they are. Without it every byte but the space is escaped.
std::string UrlEncode(std::string_view text, bool keepUnreserved = false, bool asUtf8 = false);

// Result is UTF-8. With fromUtf8 false the decoded bytes are taken as GBK.
// "+" becomes a space; a decoded %00 ends the text.
std::string UrlDecode(std::string_view text, bool fromUtf8 = false);

}  // namespace ferrodot
