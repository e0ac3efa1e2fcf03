/*
 * Replaces a file as a whole by writing a temporary file beside it and moving that over the
 * target, so that a reader finds the old or the new content but no half-written one.
 * RemoveStaleTemporaryFiles clears away what interrupted writes left, recognising the files by the
 * same prefix the writer uses. The two must therefore agree on TemporaryPrefix and on the length
 * of the random part. Reading tells a missing file, which counts as empty, from one that cannot be
 * read.
 */
#include "os/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// "a/b.txt" gives "a"; a bare "b.txt" gives ".", the current folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

bool WriteAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        // WriteFile takes a 32-bit length, so the content goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        // A successful call that wrote nothing counts as failure, or the loop would never end.
        if (!::WriteFile(file, content.data(), piece, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return true;
}

// The name of a write's temporary file: "." + name + "." + six random letters and digits.
constexpr std::size_t kUniqueLength = 6;

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".";
}

bool IsTemporaryName(const std::string& entry, const std::string& prefix) {
    // With the prefix ".a.txt." the entry ".a.txt.Ab3xY9" passes, while ".a.txt.bak" fails on its
    // length. The exact match keeps the user's own similarly named files from being deleted.
    if (entry.size() != prefix.size() + kUniqueLength || !entry.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    // A path that is empty or ends in a separator names no file.
    if (path.empty() || path.back() == '/' || path.back() == '\\') return false;
    folder = FolderOf(path);
    const auto slash = path.find_last_of("/\\");
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

}  // namespace

// The folder is the user's own; other users' files cannot be made there, so no owner is
// looked at.
int RemoveStaleTemporaryFiles(const std::string& path) {
    // FILETIME counts in units of 100 nanoseconds, 10,000,000 to the second, so this is one
    // minute.
    constexpr std::int64_t kStaleTicks = std::int64_t{60} * 10'000'000;
    std::string folder;
    std::string name;
    if (!SplitPath(path, folder, name)) return 0;
    const std::string prefix = TemporaryPrefix(name);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW(win::WidePath(folder + "/*").c_str(), FindExInfoBasic,
                                             &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    int removed = 0;
    do {
        const std::string entryName = win::Narrow(entry.cFileName);
        // Never a folder or a link.
        const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        // A file written to within the last minute may belong to a write still under way and is
        // left alone.
        if (!IsTemporaryName(entryName, prefix) || (entry.dwFileAttributes & skipped) != 0 ||
            Ticks(now) - Ticks(entry.ftLastWriteTime) < kStaleTicks)
            continue;
        if (::DeleteFileW(win::WidePath(folder + "/" + entryName).c_str())) ++removed;
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return removed;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    return WriteFileAtomically(path, content, 0666);
}

// The mode has no counterpart: a file takes the access rights of its folder, the user's own.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned) {
    std::string folder;
    std::string name;
    if (!SplitPath(path, folder, name)) return false;
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses a name already taken, so another writer's temporary file is never opened;
    // a clash draws a new name, up to 100 times. Any other error ends the attempt.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + "/" + TemporaryPrefix(name) + win::RandomName();
        file = ::CreateFileW(win::WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    // Flushed before the move, so that the target's name does not come to stand for data that has
    // not reached the disk.
    bool ok = WriteAll(file, content) && ::FlushFileBuffers(file);
    // CloseHandle comes first in the condition so that it runs after a failed write too. The
    // handle shares nothing, so the move below needs it closed.
    ok = ::CloseHandle(file) && ok;
    const std::wstring wideTemp = win::WidePath(temp);
    if (ok)
        ok = ::MoveFileExW(wideTemp.c_str(), win::WidePath(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) ::DeleteFileW(wideTemp.c_str());
    return ok;
}

std::optional<std::string> TryReadWholeFile(const std::string& path) {
    const win::OwnedHandle file(::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ, kShareAll,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
    if (!file.ok()) {
        const DWORD error = ::GetLastError();
        // Nothing there yet reads as empty text; nullopt is kept for a file that may exist but
        // could not be opened or read.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::string();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        content.append(buffer, got);
    }
    return content;
}

// For callers to whom an unreadable file and an empty one are the same.
std::string ReadWholeFile(const std::string& path) {
    return TryReadWholeFile(path).value_or(std::string());
}

}  // namespace ferrodot
