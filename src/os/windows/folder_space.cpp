/*
 * Answers whether a folder, which need not exist yet, could be written to and how much room it
 * has. Both questions are put to the nearest ancestor that exists, found by NearestExistingFolder,
 * since missing folders would be made beneath it.
 */
#include "os/folder_space.h"

#include <windows.h>

#include <filesystem>

#include "os/windows/utf16.h"

namespace ferrodot {

std::string NearestExistingFolder(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(win::Widen(folder), error);
    if (error) return {};
    // Climbs one level a round: for "C:/a/b/c" with only "C:/a" present it tries c, b, then a. A
    // bare root has no relative part, which ends the loop when even the drive is missing.
    for (;;) {
        if (std::filesystem::is_directory(path, error)) return win::Narrow(path.generic_wstring());
        // A file where a folder should be: nothing can be made beneath it.
        if (std::filesystem::exists(path, error)) return {};
        if (!path.has_relative_path()) return {};
        path = path.parent_path();
    }
}

// Tries it out by creating a file, so that the system itself applies access rights and write
// protection.
std::error_code CheckFolderWritable(const std::string& folder) {
    const std::string existing = NearestExistingFolder(folder);
    if (existing.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = existing + "/.ferrodot-check-" + win::RandomName();
        // Gone as soon as it is closed, whatever happens after.
        const HANDLE file = ::CreateFileW(win::WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return {};
        }
        const DWORD error = ::GetLastError();
        // A name already taken says nothing about the folder, so another is tried; any other error
        // is the answer.
        if (error != ERROR_FILE_EXISTS) return win::ErrnoCode(error);
    }
    return std::make_error_code(std::errc::file_exists);
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
    const std::string existing = NearestExistingFolder(folder);
    ULARGE_INTEGER available{};
    // What this user may still write: quotas included.
    if (existing.empty() ||
        !::GetDiskFreeSpaceExW(win::WidePath(existing).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

}  // namespace ferrodot
