#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents; true when the folder exists afterwards.
bool CreateDirectories(const std::string& path);
// The text before the last "/" ("" when there is none).
std::string DirectoryOf(std::string_view path);

}  // namespace ferrodot
