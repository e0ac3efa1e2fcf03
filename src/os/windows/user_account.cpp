/*
 * Tells which account runs the process: its profile folder, with forward slashes, and its SID as
 * text. Both functions return an empty string when a system call fails.
 */
#include "os/user_account.h"

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "os/windows/utf16.h"

namespace ferrodot {

std::string AccountHomeFolder() {
    PWSTR folder = nullptr;
    std::string home;
    // The folder string is the caller's to free whether or not the call succeeds, hence the free
    // outside this branch.
    if (::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) {
        home = win::Narrow(folder);
        for (char& c : home) {
            if (c == '\\') c = '/';
        }
    }
    ::CoTaskMemFree(folder);
    return home;
}

std::string CurrentUserId() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const win::OwnedHandle owned(token);
    // A SID varies in length, so the first call only asks for the size and the second fills the
    // buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    PWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::string id = win::Narrow(text);
    ::LocalFree(text);
    return id;
}

}  // namespace ferrodot
