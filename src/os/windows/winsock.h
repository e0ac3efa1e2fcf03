#pragma once

namespace ferrodot::win {

// Starts Winsock once for the whole process, before the first socket call; false when it
// could not start.
bool StartWinsock();

}  // namespace ferrodot::win
