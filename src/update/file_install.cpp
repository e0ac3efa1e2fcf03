/*
 * Creates temporary files and moves a download into its target folder under a unique name, ready
 * for a final rename. A rename is tried first, with a synced copy as the fallback. Once the staged
 * file exists, each failure removes it again.
 */
#include "update/file_install.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/file_ops.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

bool CopyInto(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // The copy must be on disk before it replaces anything.
    return SyncFile(target);
}

}  // namespace

std::string FreshTemporaryFile() {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) return {};
    return CreateUniqueFile(folder.string(), "ferrodot-", ".tmp");
}

std::string StageExecutable(const std::string& source, const std::string& folder) {
    // The empty file reserves the name; the rename or copy below replaces its content.
    std::string staged = CreateUniqueFile(folder, ".ferrodot-component-", "");
    if (staged.empty()) return {};

    std::error_code ec;
    // A rename cannot cross file systems, and the temporary folder may be on another one.
    if (std::rename(source.c_str(), staged.c_str()) != 0) {
        // Another file system: copy, then drop the source.
        if (!CopyInto(source, staged)) {
            fs::remove(staged, ec);
            return {};
        }
        fs::remove(source, ec);
    }
    if (!SetFileMode(staged, 0755)) {
        fs::remove(staged, ec);
        return {};
    }
    return staged;
}

}  // namespace ferrodot
