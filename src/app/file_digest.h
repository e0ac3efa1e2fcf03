#pragma once

#include <optional>
#include <string>

namespace ferrodot {

// The MD5 of a whole file as 32 lower-case hexadecimal digits; nullopt when it cannot be read.
std::optional<std::string> FileMd5Hex(const std::string& path);

}  // namespace ferrodot
