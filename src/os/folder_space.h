#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace ferrodot {

// `folder` itself when it exists, else its nearest parent that does; "" when none does.
std::string NearestExistingFolder(const std::string& folder);

// Whether files can be written in `folder`, or, when it does not exist yet, made beneath its
// nearest existing parent: tried by making a file there and removing it again, so that a
// read-only mount or missing rights show for root as well. The error when they cannot.
[[nodiscard]] std::error_code CheckFolderWritable(const std::string& folder);

// The bytes that an unprivileged user may still write on the file system of `folder` (or of its
// nearest existing parent); nullopt when that cannot be told.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);

}  // namespace ferrodot
