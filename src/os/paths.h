#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Paths are UTF-8 with "/" as the separator.

// True for an existing entry that is not a folder.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True for any entry, a folder or a dangling link as well; a link is not followed.
bool EntryExists(const std::string& path);
// True when this process may write to `path` (a file, or a folder to make files in).
bool IsWritable(const std::string& path);
// Creates the folder and its missing parents, outermost first; true when the folder exists
// afterwards. A path of fewer than three characters is only checked, never created.
bool CreateDirectories(const std::string& path);
// True when `path` is `folder` or lies below it once both are made absolute, "." and ".." are
// resolved and every link that exists is followed. False for an empty folder.
bool IsInsideFolder(const std::string& path, const std::string& folder);
// The same for the entry a path names: its folder must lie inside, its last part is not
// followed (a link is the entry itself) and may not be "." or "..".
bool IsEntryInsideFolder(const std::string& path, const std::string& folder);
// The path itself when it names a folder; otherwise the text up to and including the last "/"
// ("/a/b.txt" gives "/a/"), or "" when there is none.
std::string DirectoryOf(std::string_view path);

}  // namespace ferrodot
