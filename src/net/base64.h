#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Standard alphabet with "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// Lenient: blanks (the ASCII space and the full-width space, in GBK or UTF-8) and CR LF pairs
// are ignored. The rest is read in groups of four; a character outside the alphabet ("=" or
// any other) ends its group, whose unread characters count as zero. Each group gives three
// bytes, except that a last group ending at its third or fourth character gives one or two.
std::string Base64Decode(std::string_view text);

}  // namespace ferrodot
