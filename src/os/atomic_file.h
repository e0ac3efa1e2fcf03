#pragma once

#include <optional>
#include <string>

namespace ferrodot {

// Writes `content` to `path` through a temporary file in the same folder, flushed to disk and
// renamed over the old file, so readers see either the old or the new text, never a mix.
// False when anything fails; the old file is then left as it was and no temporary file remains.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& content);
// The same, and the file gets `mode` (e.g. 0600 for a file only its owner may read), whatever
// mode an old file had.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& content,
                                       unsigned mode);

// Removes the temporary files that atomic writes of `path` left behind when they were killed
// mid-way: regular files of this user in the same folder named exactly as those writes name
// them, and older than a minute, so that a write in progress is never touched. Gives how many
// were removed.
int RemoveStaleTemporaryFiles(const std::string& path);

// Whole file; empty when missing or unreadable.
[[nodiscard]] std::string ReadWholeFile(const std::string& path);

// Whole file; "" when it does not exist, nothing when it exists but cannot be read, so that a
// read-change-write never mistakes an unreadable file for an empty one.
[[nodiscard]] std::optional<std::string> TryReadWholeFile(const std::string& path);

}  // namespace ferrodot
