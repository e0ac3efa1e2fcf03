#pragma once

#include <string>

namespace ferrodot {

// The account this process runs as.

// Its home folder in the system's account list; "" when it has none.
std::string AccountHomeFolder();
// Its user ID as text (a number on POSIX, a security identifier on Windows).
std::string CurrentUserId();

}  // namespace ferrodot
