/*
 * Walks up from a folder to its nearest existing parent, then tries a write there or asks statvfs
 * for its free space.
 */
#include "os/folder_space.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ferrodot {

std::string NearestExistingFolder(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error);
    if (error) return {};
    // With only "/a" existing, "/a/b/c" is tried as "/a/b/c", "/a/b" and "/a".
    for (;;) {
        if (std::filesystem::is_directory(path, error)) return path.string();
        // A file where a folder should be: nothing can be made beneath it.
        if (std::filesystem::exists(path, error)) return {};
        // The root is its own parent, so the loop would never end without this.
        if (!path.has_relative_path()) return {};
        path = path.parent_path();
    }
}

std::error_code CheckFolderWritable(const std::string& folder) {
    const std::string existing = NearestExistingFolder(folder);
    if (existing.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::string name = existing + "/.ferrodot-check-XXXXXX";
    // mkstemp writes the final name into its argument, which unlink then uses.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) return {errno, std::generic_category()};
    ::close(fd);
    ::unlink(buffer.data());
    return {};
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
    const std::string existing = NearestExistingFolder(folder);
    struct statvfs info {};
    if (existing.empty() || ::statvfs(existing.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes: 1000 of 4096 give 4,096,000.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace ferrodot
