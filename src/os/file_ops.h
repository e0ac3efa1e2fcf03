#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ferrodot {

// Size of a regular file; nullopt when there is none at `path`.
std::optional<std::uint64_t> FileSize(const std::string& path);
// Creates the file (mode 0644 less the umask) or empties the one there. On failure the error,
// and a file that could not be emptied is removed.
[[nodiscard]] std::error_code CreateEmptyFile(const std::string& path);
// The existing file at `path` opened for writing from its start, neither created nor emptied,
// and not inherited by children; nullptr when that fails.
std::FILE* OpenExistingForWriting(const std::string& path);
// A new empty file "<folder>/<prefix>XXXXXX<suffix>" with a unique middle that only its owner
// may read; its path, "" when none could be made.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix);
// Flushes the file's content to disk; false when that fails.
bool SyncFile(const std::string& path);
// Sets the file's permission bits (e.g. 0755); false when that fails.
bool SetFileMode(const std::string& path, unsigned mode);
// true when the file was deleted.
bool RemoveFile(const std::string& path);
// Writes `bytes` as the whole file, replacing one that exists; false when that fails.
[[nodiscard]] bool WriteWholeFileBytes(const std::string& path, std::string_view bytes);
// Renames `from` to `to` in one step; fails, changing nothing, when `to` exists.
[[nodiscard]] bool MoveFileNoReplace(const std::string& from, const std::string& to);
// The move of a finished file to its final name: only to an absolute target whose file name is
// not empty and holds none of ? / \ < > * | : ", and never onto an existing file.
[[nodiscard]] bool GuardedMove(const std::string& from, const std::string& to);

}  // namespace ferrodot
