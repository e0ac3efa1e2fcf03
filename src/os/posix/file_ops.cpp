/*
 * Makes, sizes, syncs, moves and removes single files by path, telling failure through the return
 * value. Descriptors opened here are closed before returning, except the one
 * OpenExistingForWriting passes to its FILE. GuardedMove checks the target name and then relies on
 * MoveFileNoReplace, which falls back to weaker ways of not overwriting.
 */
#include "os/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace ferrodot {

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat info {};
    // Folders and devices give nullopt, and a link gives its target's size.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::error_code CreateEmptyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::generic_category()};
    if (::ftruncate(fd, 0) != 0) {
        // errno is saved first, since close and unlink may change it.
        const std::error_code error(errno, std::generic_category());
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    ::close(fd);
    return {};
}

std::FILE* OpenExistingForWriting(const std::string& path) {
    // Without O_CREAT a missing file fails. The "w" of fdopen does not truncate, so old bytes stay
    // until overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) ::close(fd);
    return file;
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix) {
    std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
    // mkstemps fills in the X's in place, so pattern ends up as the real name; it needs the suffix
    // length to find them.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool SetFileMode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool WriteWholeFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is buffered, so a late write error shows in the state returned.
    out.close();
    return static_cast<bool>(out);
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these two lead to the fallbacks; an existing target (EEXIST) ends the move here.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link fails on an existing target.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
    // Neither is offered (FAT and similar): the plain rename after a look.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool GuardedMove(const std::string& from, const std::string& to) {
    if (to.empty() || to.front() != '/') return false;
    const std::string_view name = std::string_view(to).substr(to.find_last_of('/') + 1);
    // "/a/" has no name and "/a/b?.txt" has a forbidden character, so both are refused.
    if (name.empty() || name.find_first_of("?/\\<>*|:\"") != std::string_view::npos) return false;
    return MoveFileNoReplace(from, to);
}

}  // namespace ferrodot
