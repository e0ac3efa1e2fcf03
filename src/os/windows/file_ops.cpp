/*
 * File operations on UTF-8 paths, done with the wide Win32 calls. Most go through Open, which
 * shares the file fully so that other programs are not locked out. Failures come back as false,
 * nullopt, nullptr or an empty string; CreateEmptyFile returns an error code and
 * WriteWholeFileBytes sets errno. GuardedMove checks the target's name before it hands over to
 * MoveFileNoReplace.
 */
#include "os/file_ops.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(win::WidePath(path).c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // The length WriteFile takes has 32 bits; pieces of 1 GiB stay well within it.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// "C:/…", "C:\…" or a share "//server/…".
bool IsAbsolute(std::string_view path) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    // "C:name" without a separator fails here: Windows resolves it against the current folder of
    // that drive.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
        path[1] == ':' && separator(path[2]))
        return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

// Names the system keeps for devices, whatever extension follows, and names it would cut.
bool IsReservedName(std::string_view name) {
    // `name` must not be empty, since back() is taken at once. Windows drops trailing dots and
    // spaces, so "a.txt." would end up as "a.txt".
    if (name.back() == '.' || name.back() == ' ') return true;
    // Only what precedes the first dot counts: "nul.tar.gz" becomes "nul", then "NUL", and is
    // refused.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
    // "COM1" and "LPT9" are refused; "COM10" has five characters and passes.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

// A folder has no size here and gives nullopt, like a path that cannot be looked up.
std::optional<std::uint64_t> FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExW(win::WidePath(path).c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::error_code CreateEmptyFile(const std::string& path) {
    const win::OwnedHandle file(Open(path, GENERIC_WRITE, CREATE_ALWAYS));
    // Opening and emptying are one step here: a failure leaves no half-emptied file behind.
    return file.ok() ? std::error_code() : win::ErrnoCode(::GetLastError());
}

std::FILE* OpenExistingForWriting(const std::string& path) {
    // Not inheritable: the default for a handle made without security attributes.
    const HANDLE file = Open(path, GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // From here on the descriptor owns the handle, and after _fdopen the stream owns the
    // descriptor. Each failure below therefore closes only the outermost owner; closing the handle
    // as well would close it twice.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "wb");
    if (stream == nullptr) ::_close(fd);
    return stream;
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix) {
    // The file is created, not just its name chosen, so that no one else can take the name before
    // the caller uses it. It is left behind empty for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "/" + prefix + win::RandomName() + suffix;
        const HANDLE file = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return path;
        }
        // Only a name already taken is worth another try; a missing folder or denied access would
        // fail the same way again.
        if (::GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

bool SyncFile(const std::string& path) {
    // FlushFileBuffers needs a handle with write access, although nothing is written here.
    const win::OwnedHandle file(Open(path, GENERIC_WRITE, OPEN_EXISTING));
    return file.ok() && ::FlushFileBuffers(file.get());
}

// Only "may it be written" has a counterpart here: the read-only attribute.
bool SetFileMode(const std::string& path, unsigned mode) {
    const std::wstring wide = win::WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // One write bit for anyone is enough: 0644 clears the read-only attribute, 0444 sets it. The
    // other attributes stay as they are.
    const DWORD wanted = (mode & 0222) != 0
                             ? attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)
                             : attributes | FILE_ATTRIBUTE_READONLY;
    return wanted == attributes || ::SetFileAttributesW(wide.c_str(), wanted);
}

bool RemoveFile(const std::string& path) {
    return ::DeleteFileW(win::WidePath(path).c_str());
}

bool WriteWholeFileBytes(const std::string& path, std::string_view bytes) {
    const win::OwnedHandle file(Open(path, GENERIC_WRITE, CREATE_ALWAYS));
    // The target was emptied on opening, so a failed write leaves it with only part of the bytes.
    if (!file.ok() || !WriteAll(file.get(), bytes)) {
        win::SetErrno(::GetLastError());
        return false;
    }
    return true;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move.
    return ::MoveFileExW(win::WidePath(from).c_str(), win::WidePath(to).c_str(), 0);
}

bool GuardedMove(const std::string& from, const std::string& to) {
    if (!IsAbsolute(to)) return false;
    // An absolute path holds a separator, so the search succeeds; "C:/a/" gives an empty name,
    // refused below.
    const std::string_view name = std::string_view(to).substr(to.find_last_of("/\\") + 1);
    // The emptiness test must stay ahead of IsReservedName, which reads the last character. A
    // colon is refused because "a.txt:b" would address a stream within a.txt.
    if (name.empty() || name.find_first_of("?/\\<>*|:\"") != std::string_view::npos ||
        IsReservedName(name))
        return false;
    return MoveFileNoReplace(from, to);
}

}  // namespace ferrodot
