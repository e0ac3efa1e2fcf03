#pragma once

#include <cstdint>

namespace ferrodot {

// A handle of the system held as a number: a descriptor on POSIX, a HANDLE or a SOCKET on
// Windows; both fit, and -1 is "none" on either.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace ferrodot
