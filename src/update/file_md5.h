#pragma once

#include <string>

namespace ferrodot {

// The MD5 digest of a whole file as 32 lower-case hexadecimal digits; "" when it cannot be read.
std::string FileMd5(const std::string& path);

}  // namespace ferrodot
