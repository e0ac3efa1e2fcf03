#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// What "--help" or "--version" asks the program to print before it ends with 0, without a
// window and without asking a running copy; the first of them among `arguments` counts.
// Arguments are compared whole and case-sensitively, as the other switches are. nullopt when
// neither is given. `version` is the program's ("6.4").
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments,
                                                std::string_view version);

}  // namespace ferrodot
