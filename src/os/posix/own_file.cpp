#include "os/own_file.h"
#include "os/own_file_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferrodot {
namespace {

// O_NOFOLLOW refuses a final symbolic link; O_NONBLOCK keeps a FIFO from holding up the open
// (and any read of it) until a writer comes.
constexpr int kOwnFileFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The state of an open that failed.
OwnFileState FailedOpen(int error) {
    if (error == ENOENT) return OwnFileState::Missing;
    // A link (ELOOP), a FIFO without a writer (ENXIO) or a folder opened for writing (EISDIR).
    if (error == ELOOP || error == ENXIO || error == EISDIR) return OwnFileState::Refused;
    return OwnFileState::Unreadable;
}

bool IsRegularWithin(int fd, std::size_t maxBytes) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<unsigned long long>(info.st_size) <= maxBytes;
}

// Reads the open file in pieces, at most maxBytes + 1 bytes in all: one more is enough to know
// that the file grew past its limit since it was looked at.
OwnFileState ReadPieces(int fd, std::size_t maxBytes,
                        const std::function<void(std::string_view)>& onPiece) {
    char buffer[65536];
    std::size_t total = 0;
    for (;;) {
        const std::size_t room = maxBytes - total + 1;
        const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return OwnFileState::Unreadable;
        if (n == 0) return OwnFileState::Read;
        total += static_cast<std::size_t>(n);
        if (total > maxBytes) return OwnFileState::Refused;
        onPiece(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

OwnFileState ReadOwnFilePieces(const std::string& path, std::size_t maxBytes,
                               const std::function<void(std::string_view)>& onPiece) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | kOwnFileFlags));
    if (fd.get() < 0) return FailedOpen(errno);
    if (!IsRegularWithin(fd.get(), maxBytes)) return OwnFileState::Refused;
    return ReadPieces(fd.get(), maxBytes, onPiece);
}

bool AppendToOwnFile(const std::string& path, std::size_t maxBytes,
                     const std::function<std::string(std::optional<char>)>& textAfter) {
    const Descriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | kOwnFileFlags, 0666));
    if (fd.get() < 0 || !IsRegularWithin(fd.get(), maxBytes)) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return false;
    std::optional<char> last;
    if (info.st_size > 0) {
        char byte = 0;
        if (::pread(fd.get(), &byte, 1, info.st_size - 1) != 1) return false;
        last = byte;
    }
    const std::string text = textAfter(last);
    if (text.size() > maxBytes - static_cast<std::size_t>(info.st_size)) return false;
    return WriteAll(fd.get(), text);
}

}  // namespace ferrodot
