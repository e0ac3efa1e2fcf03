#pragma once

#include <string>

namespace ferrodot {

// The account this process runs as.

// Its home folder in the system's account list; "" when it has none.
std::string AccountHomeFolder();
// Its numeric user ID.
unsigned CurrentUserId();

}  // namespace ferrodot
