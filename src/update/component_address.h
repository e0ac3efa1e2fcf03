#pragma once

#include <string_view>

namespace ferrodot {

// A component is a program we will run, so it may only come from an authenticated server: an
// https address, or any http(s) address on this machine's loopback host (local mirrors, tests).
bool IsTrustedComponentAddress(std::string_view address);

}  // namespace ferrodot
