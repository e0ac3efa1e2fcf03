#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot {

// Size of a regular file; nullopt when there is none at `path`.
std::optional<std::uint64_t> FileSize(const std::string& path);
// true when the file was deleted.
bool DeleteFile(const std::string& path);
// Writes `bytes` as the whole file, replacing one that exists; false when that fails.
bool WriteWholeFileBytes(const std::string& path, std::string_view bytes);
// Renames `from` to `to` in one step; fails, changing nothing, when `to` exists.
bool MoveFileNoReplace(const std::string& from, const std::string& to);
// The move of a finished file to its final name: only to an absolute target whose file name is
// not empty and holds none of ? / \ < > * | : ", and never onto an existing file.
bool GuardedMove(const std::string& from, const std::string& to);

}  // namespace ferrodot
