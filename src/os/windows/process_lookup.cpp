// The parts of os/process.h that look at processes and programs rather than start them.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <algorithm>
#include <cctype>

#include "os/paths.h"
#include "os/process.h"
#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// "C:tools" and "/tools" do not pass: they still depend on the current folder or drive.
bool IsAbsolute(const std::string& path) {
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
        path[1] == ':' && (path[2] == '/' || path[2] == '\\'))
        return true;
    return path.size() >= 2 && (path[0] == '/' || path[0] == '\\') &&
           (path[1] == '/' || path[1] == '\\');
}

// The dot must be in the last component: "C:/app.d/tool" has no extension.
bool HasExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos;
}

// `path` itself when it names a file, else `path` + ".exe": "ffmpeg" is "ffmpeg.exe" here.
std::string ExecutableAt(const std::string& path) {
    // A file without an extension is passed over, so a plain "ffmpeg" does not hide "ffmpeg.exe"
    // beside it. "tool-1.2" counts as having one, and is still tried as "tool-1.2.exe" when no
    // such file exists.
    if (FileExists(path) && HasExtension(path)) return path;
    if (FileExists(path + ".exe")) return path + ".exe";
    return {};
}

HANDLE OpenToQuery(int pid) {
    if (pid <= 0) return nullptr;
    // SYNCHRONIZE is what lets the callers wait on the handle; without it their check for an ended
    // process would fail.
    return ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                         static_cast<DWORD>(pid));
}

}  // namespace

bool IsProcessAlive(int pid) {
    const win::OwnedHandle process(OpenToQuery(pid));
    // An ended process can still be opened while somebody holds a handle to it, so opening proves
    // nothing. Its handle is signalled from its end on, and a wait of zero that times out means it
    // still runs. A process that cannot be opened counts as not alive.
    return process.ok() && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::string ProcessExeName(int pid) {
    const win::OwnedHandle process(OpenToQuery(pid));
    if (!process.ok() || ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // Goes in as the room in characters and comes out as the length without the closing zero,
        // so it is set anew for each try.
        auto size = static_cast<DWORD>(path.size());
        if (::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
            path.resize(size);
            break;
        }
        // The buffer doubles from 260 and the last try is made with 33280 characters, just over
        // the longest path the system allows.
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
    // With no separator, npos + 1 wraps to 0 and the whole text is kept.
    return win::Narrow(path.substr(path.find_last_of(L"\\/") + 1));
}

int CurrentProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

// No core files here, but crash reports may carry the heap, and a program of the same user
// may read our memory: neither is let in. A mitigation only, since the owner may change the
// process's rights back.
void KeepOutOfCoreDumps() {
    using SetFlags = HRESULT(WINAPI*)(DWORD);
    constexpr DWORD kNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        // Looked up at run time, so that the program still starts where the function is not
        // exported.
        if (auto set = reinterpret_cast<SetFlags>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "WerSetFlags"))))
            set(kNoHeap);
    }
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    const win::OwnedHandle owned(token);
    // The first call is meant to fail: it only tells how large the buffer must be.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return;
    EXPLICIT_ACCESSW access{};
    // The new list is built from this entry alone, with no old list merged in: the user keeps
    // every right but reading and writing the process's memory.
    access.grfAccessPermissions =
        PROCESS_ALL_ACCESS & ~static_cast<DWORD>(PROCESS_VM_READ | PROCESS_VM_WRITE);
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // Points into `user`, which therefore has to live until the list is built.
    access.Trustee.ptstrName =
        static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    PACL acl = nullptr;
    if (::SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return;
    ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, acl, nullptr);
    ::LocalFree(acl);
}

std::vector<std::string> SearchPathFolders() {
    std::wstring path(32767, L'\0');
    const DWORD length =
        ::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    // On success the length leaves out the closing zero; a value that buffer cannot hold gives the
    // size needed instead, so reaching path.size() means that nothing usable was read.
    if (length == 0 || length >= path.size()) return {"C:/Windows/system32", "C:/Windows"};
    path.resize(length);
    const std::string search = win::Narrow(path);
    std::vector<std::string> folders;
    std::size_t start = 0;
    // With `<=` the text after a final ';' counts as well: "a;b;" gives "a", "b" and an empty
    // entry, which FindProgram skips as not absolute.
    while (start <= search.size()) {
        std::size_t end = search.find(';', start);
        if (end == std::string::npos) end = search.size();
        folders.push_back(WithSlashes(search.substr(start, end - start)));
        start = end + 1;
    }
    return folders;
}

std::string FindProgram(const std::string& name, const std::string& programFolder) {
    return FindProgram(name, programFolder, SearchPathFolders());
}

// Never the current folder, which the system's own search looks at first.
std::string FindProgram(const std::string& name, const std::string& programFolder,
                        const std::vector<std::string>& searchPath) {
    if (name.empty()) return {};
    // A name with a separator is a path already: it is tried as it stands, and neither the
    // program's folder nor the search path is looked at.
    if (name.find_first_of("/\\") != std::string::npos) return ExecutableAt(name);
    if (!programFolder.empty()) {
        if (std::string found = ExecutableAt(programFolder + "/" + name); !found.empty())
            return found;
    }
    for (const std::string& folder : searchPath) {
        // An empty, "." or other relative entry would lead back to the current folder.
        if (!IsAbsolute(folder)) continue;
        if (std::string found = ExecutableAt(folder + "/" + name); !found.empty()) return found;
    }
    return {};
}

std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the full buffer size returned, so only a smaller
        // length is a whole path; otherwise the buffer doubles and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
    const std::string exe = WithSlashes(win::Narrow(path));
    const std::size_t slash = exe.rfind('/');
    // Without the last slash: "C:/app/tool.exe" gives "C:/app", and FindProgram puts its own "/"
    // after it.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace ferrodot
