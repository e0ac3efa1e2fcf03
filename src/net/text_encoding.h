#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// "Local text" is GBK (code page 936); everything else in the program is UTF-8.
// Both conversions take their input up to its first zero byte. Characters GBK cannot hold
// become "?", and so does every byte that is not valid in the input's encoding.
std::string Utf8ToLocal(std::string_view utf8);
std::string LocalToUtf8(std::string_view local);

// Text up to its first zero byte (a response body taken as text).
std::string_view UpToFirstZero(std::string_view bytes);

// Length of the valid UTF-8 character that starts at `pos`, 0 when the bytes there are not one.
std::size_t Utf8CharLength(std::string_view text, std::size_t pos);

// The longest prefix of `text` of at most `limit` bytes that does not split a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t limit);

// Valid UTF-8 kept, every byte that is not part of a valid character replaced by `replacement`.
std::string ReplaceInvalidUtf8(std::string_view bytes, std::string_view replacement);

}  // namespace ferrodot
