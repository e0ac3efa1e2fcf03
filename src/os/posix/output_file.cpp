#include "os/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace ferrodot {

namespace {

// Emptied once this much has been read: the output of a child that runs for hours stays small.
constexpr std::size_t kEmptyAt = std::size_t{256} * 1024;

}  // namespace

// One descriptor does it all.
struct OutputFile::Handles {};

OutputFile::OutputFile(NativeHandle handle, std::unique_ptr<Handles> handles)
    : handle_(handle), handles_(std::move(handles)) {}

std::unique_ptr<OutputFile> OutputFile::Create() {
    const char* folder = std::getenv("TMPDIR");
    const std::string base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    // O_APPEND: after the file is emptied the child writes at its new end, not far beyond it.
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without unnamed files: a named one, removed at once.
        std::string path = base + "/ferrodot-output-XXXXXX";
        fd = ::mkostemp(path.data(), O_APPEND | O_CLOEXEC);
        if (fd < 0) return nullptr;
        ::unlink(path.c_str());
    }
    return std::unique_ptr<OutputFile>(new OutputFile(fd, nullptr));
}

OutputFile::~OutputFile() {
    ::close(static_cast<int>(handle_));
}

std::string OutputFile::TakeNew() {
    std::string output;
    char buffer[16384];
    for (;;) {
        const ssize_t n =
            ::pread(static_cast<int>(handle_), buffer, sizeof buffer, static_cast<off_t>(read_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
        read_ += static_cast<std::size_t>(n);
    }
    if (read_ >= kEmptyAt && ::ftruncate(static_cast<int>(handle_), 0) == 0) read_ = 0;
    return output;
}

}  // namespace ferrodot
