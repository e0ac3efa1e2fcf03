#include "update/file_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// mkstemps on a pattern "<folder>/<prefix>XXXXXX<suffix>"; "" on failure.
std::string MakeFreshFile(const std::string& folder, const std::string& prefix,
                          const std::string& suffix) {
    std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

bool CopyInto(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // The copy must be on disk before it replaces anything.
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

std::string FreshTemporaryFile() {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) return {};
    return MakeFreshFile(folder.string(), "ferrodot-", ".tmp");
}

std::string StageExecutable(const std::string& source, const std::string& folder) {
    std::string staged = MakeFreshFile(folder, ".ferrodot-component-", "");
    if (staged.empty()) return {};

    std::error_code ec;
    if (std::rename(source.c_str(), staged.c_str()) != 0) {
        // Another file system: copy, then drop the source.
        if (!CopyInto(source, staged)) {
            fs::remove(staged, ec);
            return {};
        }
        fs::remove(source, ec);
    }
    if (chmod(staged.c_str(), 0755) != 0) {
        fs::remove(staged, ec);
        return {};
    }
    return staged;
}

}  // namespace ferrodot
