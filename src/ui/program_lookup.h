#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// An external program by name: the program folder first, then the folders of the search path.
// The path of the executable, or "" when neither has it.
std::string LookUpProgram(const std::string& name, const std::string& programFolder,
                          const std::vector<std::string>& searchPath);

// The folders of the PATH variable, in order.
std::vector<std::string> SearchPathFromEnvironment();

}  // namespace ferrodot
