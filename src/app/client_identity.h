#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// The client version this build reports to the parsing service and compares updates with. It
// stays 6.4 whatever the file version of the executable says.
inline constexpr double kClientVersion = 6.4;
inline constexpr const char* kClientVersionText = "6.4";

// "6.5" for "6.5.1.0"; a text without exactly four parts comes back unchanged.
std::string ShortVersionText(std::string_view fileVersion);

// The version of this build ("6.4" for 6.4.0.0), shown in the caption and the bottom label.
std::string ProgramVersionText();
// The same, or the client version when the build's version cannot be read.
std::string ShownVersionText();

// "Ferrodot/6.4 (" + osName + ")".
std::string UserAgentText(std::string_view osName);

}  // namespace ferrodot
