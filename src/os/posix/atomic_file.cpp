/*
 * Replaces a file by writing a temporary one beside it, syncing it and renaming it over the
 * target, so a reader finds either the old content or the new. The temporary name is built from
 * the target's name, which lets RemoveStaleTemporaryFiles recognise what an interrupted write left
 * behind. Reading goes through ReadAndClose, which takes over the descriptor it is given.
 */
#include "os/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

namespace ferrodot {
namespace {

// "b.txt" gives ".", "/b.txt" gives "/" and "/a/b.txt" gives "/a".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new file gets the usual mode (0666 less the umask); a replaced one keeps its own.
mode_t ModeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    // umask() tells the old mask only by setting a new one, so the old one is put back at once;
    // 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of the write.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The name of a write's temporary file: "." + name + "." + six characters from mkstemp.
constexpr std::size_t kUniqueLength = 6;

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".";
}

bool IsTemporaryName(const std::string& entry, const std::string& prefix) {
    // For "a.txt" the prefix is ".a.txt.", seven characters, so only names of exactly thirteen can
    // match.
    if (entry.size() != prefix.size() + kUniqueLength || !entry.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Split into folder and file name; false for a path without a file name.
bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    if (path.empty() || path.back() == '/') return false;
    folder = FolderOf(path);
    const auto slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

// Everything `fd` holds, nothing on an error or past `maxBytes` (a file that grew while being
// read is refused too). Closes `fd`.
std::optional<std::string> ReadAndClose(int fd, std::size_t maxBytes) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // content never exceeds maxBytes, so the subtraction cannot wrap; with 10 allowed and 8
        // held, a read of 3 is refused.
        if (n < 0 || static_cast<std::size_t>(n) > maxBytes - content.size()) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

int RemoveStaleTemporaryFiles(const std::string& path) {
    // A younger file may belong to a write still under way.
    constexpr time_t kStaleSeconds = 60;
    std::string folder;
    std::string name;
    if (!SplitPath(path, folder, name)) return 0;
    const std::string prefix = TemporaryPrefix(name);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (!IsTemporaryName(entryName, prefix)) continue;
        struct stat st {};
        // Never follows a link, and leaves other users' files alone.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < kStaleSeconds) {
            continue;
        }
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    return WriteFileAtomically(path, content, ModeFor(path));
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
    std::string folder;
    std::string name;
    if (!SplitPath(path, folder, name)) return false;
    // In the target's own folder, since rename cannot cross file systems.
    std::string temp = folder + "/" + TemporaryPrefix(name) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;

    // mkstemp makes the file 0600, so the mode is set here. The data is synced before the rename,
    // or a crash could leave the new name on incomplete content.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 && WriteAll(fd, content) &&
              ::fsync(fd) == 0;
    // Closes even after a failure, and an error from close itself fails the write while the old
    // file is still in place.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::optional<std::string> TryReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file counts as empty; other errors stay distinct, or a caller could take
        // an unreadable file for an empty one.
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    return ReadAndClose(fd, std::numeric_limits<std::size_t>::max());
}

// Gives "" for a missing, an empty and an unreadable file alike.
std::string ReadWholeFile(const std::string& path) {
    return TryReadWholeFile(path).value_or(std::string());
}

}  // namespace ferrodot
