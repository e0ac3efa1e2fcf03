#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ferrodot {

// The MD5 of a whole file as 32 lower-case hexadecimal digits; nullopt when it cannot be read.
std::optional<std::string> FileMd5Hex(const std::string& path);

// Bytes as lower-case hexadecimal digits, two a byte: how digests are written everywhere.
std::string LowerHex(const unsigned char* bytes, std::size_t count);

}  // namespace ferrodot
