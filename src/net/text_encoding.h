#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// "Local text" is GBK (code page 936); everything else in the program is UTF-8.
// Characters GBK cannot hold become "?"; invalid input bytes become "?" as well.
std::string Utf8ToLocal(std::string_view utf8);
std::string LocalToUtf8(std::string_view local);

// Text up to its first zero byte (a response body taken as text).
std::string_view UpToFirstZero(std::string_view bytes);

}  // namespace ferrodot
