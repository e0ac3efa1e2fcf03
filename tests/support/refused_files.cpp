/*
 * Puts things in a file's place that a reader should turn down, and checks later that they were
 * left alone. Tests loop over AllRefusedKinds, which is shorter on Windows, call MakeRefused, run
 * the reader, then call StillRefusedAsMade with the same path, limit and text. The two functions
 * share no state, so differing arguments make the check fail.
 */
#include "support/refused_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace ferrodot::test {
namespace {

namespace fs = std::filesystem;

// MakeRefused and StillRefusedAsMade both derive the link's target here: "a.txt" links to
// "a.txt.linked" in the same folder.
std::string LinkedPath(const std::string& path) {
    return path + ".linked";
}

}  // namespace

#ifdef _WIN32
// No FIFOs and no /dev/zero; links need a privilege a user does not have by default.
const std::vector<RefusedKind>& AllRefusedKinds() {
    static const std::vector<RefusedKind> kinds = {RefusedKind::Oversized, RefusedKind::Folder};
    return kinds;
}
#else
const std::vector<RefusedKind>& AllRefusedKinds() {
    static const std::vector<RefusedKind> kinds = {RefusedKind::Fifo, RefusedKind::LinkToZero,
                                                   RefusedKind::LinkToFile, RefusedKind::Oversized,
                                                   RefusedKind::Folder};
    return kinds;
}
#endif

const char* NameOf(RefusedKind kind) {
    switch (kind) {
        case RefusedKind::Fifo:
            return "FIFO";
        case RefusedKind::LinkToZero:
            return "link to /dev/zero";
        case RefusedKind::LinkToFile:
            return "link to a regular file";
        case RefusedKind::Oversized:
            return "oversized file";
        case RefusedKind::Folder:
            return "folder";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

void MakeRefused(const std::string& path, RefusedKind kind, std::uint64_t maxBytes,
                 const std::string& linkedText) {
    switch (kind) {
        case RefusedKind::Fifo:
#ifdef _WIN32
            throw std::runtime_error("no FIFOs on Windows");
#else
            // Fails also when something already exists at the path, so the place must be empty
            // first.
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
            return;
#endif
        case RefusedKind::LinkToZero:
            fs::create_symlink("/dev/zero", path);
            return;
        case RefusedKind::LinkToFile:
            WriteFile(LinkedPath(path), linkedText);
            fs::create_symlink(LinkedPath(path), path);
            return;
        case RefusedKind::Oversized:
            // Sparse: costs no disk, however large.
            WriteFile(path, "");
            // The smallest size over the limit: with maxBytes 1024 the file has 1025 bytes.
            // resize_file needs an existing file, hence the empty write before it.
            fs::resize_file(path, maxBytes + 1);
            return;
        case RefusedKind::Folder:
            fs::create_directory(path);
            return;
    }
}

bool StillRefusedAsMade(const std::string& path, RefusedKind kind, std::uint64_t maxBytes,
                        const std::string& linkedText) {
    std::error_code error;
    // Looks at the link itself instead of following it; otherwise a link to a regular file would
    // pass for the file. A missing path yields a status that fails each check below.
    const fs::file_status status = fs::symlink_status(path, error);
    switch (kind) {
        case RefusedKind::Fifo:
            return fs::is_fifo(status);
        case RefusedKind::LinkToZero:
            // Compares the stored target only, so the endless device is not opened.
            return fs::is_symlink(status) && fs::read_symlink(path, error) == "/dev/zero";
        case RefusedKind::LinkToFile:
            // The text is compared too, to notice a write that went through the link.
            return fs::is_symlink(status) && fs::read_symlink(path, error) == LinkedPath(path) &&
                   ReadFile(LinkedPath(path)) == linkedText;
        case RefusedKind::Oversized:
            return fs::is_regular_file(status) && fs::file_size(path, error) == maxBytes + 1;
        case RefusedKind::Folder:
            return fs::is_directory(status) && fs::is_empty(path, error);
    }
    return false;
}

}  // namespace ferrodot::test
