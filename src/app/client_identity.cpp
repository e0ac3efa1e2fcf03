/*
 * Derives the version texts from the build's file version, falling back to the client version text
 * when that is empty.
 */
#include "app/client_identity.h"

#include <algorithm>

#include "build_settings.h"

namespace ferrodot {

std::string ShortVersionText(std::string_view fileVersion) {
    if (std::count(fileVersion.begin(), fileVersion.end(), '.') != 3)
        return std::string(fileVersion);
    const std::size_t first = fileVersion.find('.');
    const std::size_t second = fileVersion.find('.', first + 1);
    return std::string(fileVersion.substr(0, second));
}

std::string ProgramVersionText() {
    return ShortVersionText(build::kVersionText);
}

std::string ShownVersionText() {
    std::string version = ProgramVersionText();
    return version.empty() ? std::string(kClientVersionText) : version;
}

std::string UserAgentText(std::string_view osName) {
    return std::string("Ferrodot/") + kClientVersionText + " (" + std::string(osName) + ")";
}

}  // namespace ferrodot
