#pragma once

#include <string>

namespace ferrodot {

// Copies or renames `source` into a fresh hidden file inside `folder` (across file systems too),
// made executable, so that the final step into place is a rename within one folder.
// The staged path, "" when that failed (nothing is left behind then).
std::string StageExecutable(const std::string& source, const std::string& folder);

// A fresh empty file in the system's temporary folder; "" when none could be made.
std::string FreshTemporaryFile();

}  // namespace ferrodot
