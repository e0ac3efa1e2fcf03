#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Product name + " x64" / " x86" / " " + other CPU + " (Kernel:" + kernel version + ")";
// empty when the system does not name itself.
std::string ComposeOsName(std::string_view productName, std::string_view cpuArchitecture,
                          std::string_view kernelVersion);

// The running system's name in that form, e.g. "Debian GNU/Linux 12 (bookworm) x64 (Kernel:6.1.0)".
std::string OsNameText();

}  // namespace ferrodot
