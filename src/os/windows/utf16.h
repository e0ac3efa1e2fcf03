#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace ferrodot::win {

// UTF-8 text as the UTF-16 the W calls take, and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A path for the W calls: UTF-16 with the system's own separator.
std::wstring WidePath(std::string_view utf8);

// Sets errno from a Win32 error, for the callers that tell failures apart by errno.
void SetErrno(DWORD error);
// A Win32 error as an error code of the generic (errno) category.
std::error_code ErrnoCode(DWORD error);

// A handle closed on every way out.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const { return handle_; }
    // False for both of the ways Win32 calls report "no handle".
    bool ok() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (ok()) ::CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Six letters and digits from the system's random source, for names no one can guess.
std::string RandomName();

}  // namespace ferrodot::win
