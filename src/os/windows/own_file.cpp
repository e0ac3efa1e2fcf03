/*
 * Reads from and appends to files by path, going on only when the opened handle turns out to be a
 * plain disk file within a size limit. Both entry points open first and then check the handle
 * rather than the path, so that the file checked is the file used. Reading hands the content to a
 * callback in pieces and reports an OwnFileState; appending shows its callback the file's last
 * byte and writes the text it returns.
 */
#include "os/own_file.h"
#include "os/own_file_pieces.h"

#include <windows.h>

#include <algorithm>

#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A link is opened as itself, not followed, so that it can be refused.
HANDLE OpenOwn(const std::string& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(win::WidePath(path).c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

OwnFileState FailedOpen(const std::string& path, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return OwnFileState::Missing;
    // Opening a folder this way fails much as a lack of rights does, so the attributes are asked
    // to tell the two apart.
    const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return OwnFileState::Refused;
    return OwnFileState::Unreadable;
}

// A plain file on a disk, no link, pipe or device, within `maxBytes`; its size when it is.
std::optional<std::uint64_t> RegularSizeWithin(HANDLE file, std::size_t maxBytes) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof(tag)) ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        !::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Reads at most maxBytes + 1 bytes in all: one more is enough to know that the file grew past
// its limit since it was looked at.
OwnFileState ReadPieces(HANDLE file, std::size_t maxBytes,
                        const std::function<void(std::string_view)>& onPiece) {
    char buffer[65536];
    std::size_t total = 0;
    for (;;) {
        // `total` is at most maxBytes here, so the subtraction cannot wrap. With a limit of 10 and
        // 10 bytes read, room is 1: reading nothing then means the end, reading a byte means the
        // file grew.
        const std::size_t room = maxBytes - total + 1;
        DWORD got = 0;
        if (!::ReadFile(file, buffer,
                        static_cast<DWORD>(room < sizeof buffer ? room : sizeof buffer), &got,
                        nullptr))
            return OwnFileState::Unreadable;
        if (got == 0) return OwnFileState::Read;
        total += got;
        // Pieces handed over earlier are not taken back, so a caller can get Refused or Unreadable
        // after seeing part of the file.
        if (total > maxBytes) return OwnFileState::Refused;
        onPiece(std::string_view(buffer, got));
    }
}

}  // namespace

OwnFileState ReadOwnFilePieces(const std::string& path, std::size_t maxBytes,
                               const std::function<void(std::string_view)>& onPiece) {
    const win::OwnedHandle file(OpenOwn(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.ok()) return FailedOpen(path, ::GetLastError());
    if (!RegularSizeWithin(file.get(), maxBytes)) return OwnFileState::Refused;
    return ReadPieces(file.get(), maxBytes, onPiece);
}

bool AppendToOwnFile(const std::string& path, std::size_t maxBytes,
                     const std::function<std::string(std::optional<char>)>& textAfter) {
    // Append access alone: every write lands at the end, as with O_APPEND.
    const win::OwnedHandle file(OpenOwn(path, GENERIC_READ | FILE_APPEND_DATA, OPEN_ALWAYS));
    if (!file.ok()) return false;
    const std::optional<std::uint64_t> size = RegularSizeWithin(file.get(), maxBytes);
    // OPEN_ALWAYS has made a missing file by now: it stays behind, empty, when a later step fails.
    if (!size) return false;
    std::optional<char> last;
    if (*size > 0) {
        OVERLAPPED at{};
        // The last byte of a 5-byte file is at offset 4; an empty file has none, and textAfter
        // gets nullopt.
        const std::uint64_t offset = *size - 1;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        char byte = 0;
        DWORD got = 0;
        if (!::ReadFile(file.get(), &byte, 1, &got, &at) || got != 1) return false;
        last = byte;
    }
    const std::string text = textAfter(last);
    // The size is known to be within maxBytes, so this cannot wrap. With a limit of 100 and 90
    // bytes there, 10 more fit and 11 are refused before anything is written.
    if (text.size() > maxBytes - *size) return false;
    std::string_view left = text;
    while (!left.empty()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so longer text goes in pieces of at most 1 GiB. A failure
        // midway leaves the earlier pieces in the file.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1u << 30));
        if (!::WriteFile(file.get(), left.data(), piece, &written, nullptr) || written == 0)
            return false;
        left.remove_prefix(written);
    }
    return true;
}

}  // namespace ferrodot
