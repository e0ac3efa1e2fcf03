/*
 * Converts text between UTF-8 and UTF-16, translates Win32 errors to errno values and makes random
 * names. Widen and Narrow call the system converter twice, first for the length and then for the
 * text. WidePath builds on Widen, and SetErrno on ErrnoCode.
 */
#include "os/windows/utf16.h"

#include <bcrypt.h>

#include <cerrno>

namespace ferrodot::win {

std::wstring Widen(std::string_view utf8) {
    // The converter treats a size of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    // The size was passed explicitly, so `length` counts no terminator: the two bytes of "é" give
    // a string of length 1.
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// Lengths differ both ways: a surrogate pair, two units, becomes four bytes. A failed conversion
// gives an empty string.
std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr,
                              nullptr);
    return narrow;
}

std::wstring WidePath(std::string_view utf8) {
    std::wstring path = Widen(utf8);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

// Several errors share one code, so a file another process holds open looks the same as one
// without access rights. Whatever is not listed becomes io_error, ERROR_SUCCESS too: call this
// only after a failure.
std::error_code ErrnoCode(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::read_only_file_system);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return std::make_error_code(std::errc::invalid_argument);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        default:
            return std::make_error_code(std::errc::io_error);
    }
}

void SetErrno(DWORD error) {
    // A std::errc code belongs to the generic category, whose values are the errno numbers, so
    // ERROR_DISK_FULL sets ENOSPC.
    errno = ErrnoCode(error).value();
}

std::string RandomName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::string name;
    // sizeof counts the terminating zero, so the divisor is 62: a byte of 200 leaves 14 and picks
    // 'o'.
    for (const unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

}  // namespace ferrodot::win
