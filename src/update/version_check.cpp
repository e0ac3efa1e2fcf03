/*
 * Compares versions as doubles and formats them independently of the locale; to_chars writes no
 * terminator, so the string ends at its result pointer.
 */
#include "update/version_check.h"

#include <charconv>

namespace ferrodot {

bool IsNewerVersion(float offered, double current) {
    return static_cast<double>(offered) - current > 0.0000001;
}

std::string VersionText(float version) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, version);
    return std::string(buffer, result.ptr);
}

}  // namespace ferrodot
