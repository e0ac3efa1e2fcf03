#pragma once

#include <string>

namespace ferrodot {

// The service's newest version is held as a 32-bit float, as the service's clients always did;
// it is new when it exceeds ours by more than 1e-7, so a stored 6.4 is not newer than 6.4.
bool IsNewerVersion(float offered, double current);

// The shortest text that reads back as the same float: 6.5 -> "6.5".
std::string VersionText(float version);

}  // namespace ferrodot
