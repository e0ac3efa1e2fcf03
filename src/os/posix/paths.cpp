/*
 * Answers questions about paths on a POSIX file system and creates folders. Nothing is remembered
 * between calls, so each answer holds only for the moment it was asked. Containment is decided on
 * resolved paths, not on the text as given, and the folder check doubles as the success test after
 * creating.
 */
#include "os/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <system_error>

namespace ferrodot {
namespace {

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): "é" is C3 A9 and
// counts as 1.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

void MakeDirectory(const std::string& path) {
    // Failures (it exists, a parent is missing, no permission) show in the final check.
    if (!path.empty()) ::mkdir(path.c_str(), 0777);
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow a final link, so a dangling link counts as an entry here although
// FileExists denies it.
bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsWritable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool CreateDirectories(const std::string& path) {
    // A shorter path, such as "/a", is only checked for and not made.
    if (CharacterCount(path) >= 3) {
        // Every prefix that ends before a "/", then the whole path; the root is never made.
        for (std::size_t i = 1; i < path.size(); ++i) {
            // For "/a//b" this makes "/a" at the first slash and skips the second.
            if (path[i] == '/' && path[i - 1] != '/') MakeDirectory(path.substr(0, i));
        }
        MakeDirectory(path);
    }
    return DirectoryExists(path);
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    if (path.empty() || folder.empty()) return false;
    std::error_code error;
    // The path need not exist yet: the existing part is resolved, the rest only normalised.
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return false;
    // Component by component, so that "/save2" is not taken for a place inside "/save".
    auto inner = target.begin();
    for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
        if (outer->empty() && std::next(outer) == base.end()) break;  // a trailing "/"
        if (inner == target.end() || *inner != *outer) return false;
    }
    // The folder itself also counts as inside.
    return true;
}

bool IsEntryInsideFolder(const std::string& path, const std::string& folder) {
    const std::filesystem::path entry(path);
    const std::filesystem::path name = entry.filename();
    if (name.empty() || name == "." || name == "..") return false;
    // Only the parent is resolved, so an entry that is a link is judged by where it lies, not by
    // where it points.
    return IsInsideFolder(entry.parent_path().string(), folder);
}

std::string DirectoryOf(std::string_view path) {
    std::string text(path);
    if (DirectoryExists(text)) return text;
    const auto slash = text.rfind('/');
    // Keeps the slash: "/a/b.txt" gives "/a/" unless it is itself a folder.
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

}  // namespace ferrodot
