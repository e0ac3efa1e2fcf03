#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Input is UTF-8, up to its first zero byte. With asUtf8 false the bytes encoded are its GBK
// form ("?" for what GBK cannot hold), with asUtf8 true its UTF-8 bytes.
// Byte-wise, upper-case %XX, space as "+"; with keepUnreserved letters, digits and the seven
// characters ' ( ) * - . _ stay as they are. Without it every byte but the space is escaped.
std::string UrlEncode(std::string_view text, bool keepUnreserved = false, bool asUtf8 = false);

// Result is UTF-8. With fromUtf8 false the text is taken as GBK and so are the decoded bytes;
// with fromUtf8 true they are UTF-8 ("?" for bytes that are not).
// "+" becomes a space; "%" with one or two hex digits becomes that byte and the two characters
// after the "%" are consumed; any other "%" stays. A decoded %00 ends the text.
std::string UrlDecode(std::string_view text, bool fromUtf8 = false);

}  // namespace ferrodot
