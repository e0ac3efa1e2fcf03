/*
 * Replaces a file by writing a temporary one in the same folder, flushing it and renaming it over
 * the target, so a reader finds the old content or the new, never a part. Sharing the folder
 * matters because a rename cannot cross file systems. The reading half loads a whole file and can
 * tell a missing one from one that fails to read.
 */
#include "net/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferrodot {
namespace {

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
        // write may take fewer bytes than it was offered, so the loop moves on by what it took; a
        // call interrupted by a signal is simply repeated.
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

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    return WriteFileAtomically(path, content, ModeFor(path));
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
    // A path that ends in a slash leaves no file name to build the temporary name from.
    if (path.empty() || path.back() == '/') return false;
    const std::string folder = FolderOf(path);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;

    // mkstemp creates the file with mode 0600, so the wanted mode is set explicitly. The content
    // must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 && WriteAll(fd, content) &&
              ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; its own error counts as a
    // failure too.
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
        // A file that does not exist reads as empty; any other failure to open it gives nullopt.
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::string ReadWholeFile(const std::string& path) {
    return TryReadWholeFile(path).value_or(std::string());
}

}  // namespace ferrodot
