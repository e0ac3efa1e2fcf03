#include "os/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "os/child_guard.h"
#include "os/child_reaper.h"
#include "os/paths.h"
#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

using Millis = std::chrono::milliseconds;

// The killed child's exit code, as a SIGKILL gives it elsewhere.
constexpr UINT kKilledCode = 128 + 9;

DWORD WaitMs(Millis timeout) {
    if (timeout.count() <= 0) return 0;
    return timeout.count() >= static_cast<long long>(INFINITE)
               ? INFINITE
               : static_cast<DWORD>(timeout.count());
}

// One argument quoted as CommandLineToArgvW and the C runtime split it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring CommandLine(const std::vector<std::string>& args) {
    std::wstring line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += L' ';
        AppendQuoted(line, win::Widen(arg));
    }
    return line;
}

std::wstring NameOf(std::wstring_view entry) {
    // "=C:=C:\…" entries start with "=": the name runs to the second one.
    return std::wstring(entry.substr(0, entry.find(L'=', 1)));
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Our own environment with `extra` replacing or adding variables, sorted by name as the
// system wants a block, each entry ended by a zero and the block by one more.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    std::vector<std::wstring> added;
    for (const std::string& e : extra) added.push_back(win::Widen(e));
    if (wchar_t* own = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring name = NameOf(entry);
            const bool replaced = std::any_of(added.begin(), added.end(), [&](const auto& a) {
                return SameName(NameOf(a), name);
            });
            if (!replaced) entries.emplace_back(entry);
        }
        ::FreeEnvironmentStringsW(own);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return ::CompareStringOrdinal(NameOf(a).c_str(), -1, NameOf(b).c_str(), -1, TRUE) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

SECURITY_ATTRIBUTES Inheritable() {
    return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

HANDLE OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES inherit = Inheritable();
    return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
}

// A pipe whose read end (ours) can be waited on with a time-out, which an anonymous pipe's
// cannot; the write end is inheritable for the child.
bool OutputPipe(win::OwnedHandle& read, win::OwnedHandle& write) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\ferrodot-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++) + L"-" +
                              win::Widen(win::RandomName());
    read.Reset(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!read.ok()) return false;
    SECURITY_ATTRIBUTES inherit = Inheritable();
    write.Reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
    return write.ok();
}

// The read end of a pipe that already holds all of `text`: the pipe is made as large as the
// text, so the writes here never wait for the child.
bool FilledPipe(const std::string& text, win::OwnedHandle& read) {
    constexpr std::size_t kLimit = 1u << 20;
    if (text.size() > kLimit) return false;
    SECURITY_ATTRIBUTES inherit = Inheritable();
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, static_cast<DWORD>(text.size()))) return false;
    read.Reset(readEnd);
    const win::OwnedHandle write(writeEnd);
    std::string_view left = text;
    while (!left.empty()) {
        DWORD written = 0;
        if (!::WriteFile(write.get(), left.data(), static_cast<DWORD>(left.size()), &written,
                         nullptr) ||
            written == 0)
            return false;
        left.remove_prefix(written);
    }
    return true;
}

class WindowsChild final : public ChildProcess {
  public:
    WindowsChild(HANDLE process, DWORD pid, HANDLE output)
        : process_(process), pid_(pid), output_(output) {
        readDone_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }

    ~WindowsChild() override {
        output_.Reset();
        // Still running: its handle goes to the reaper, which closes it once it ends.
        if (IsAlive())
            HandOverDroppedChild(static_cast<int>(pid_),
                                 reinterpret_cast<NativeHandle>(process_.release()));
    }

    int Pid() const override { return static_cast<int>(pid_); }

    bool IsAlive() override { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

    std::optional<int> WaitFor(Millis timeout) override {
        if (::WaitForSingleObject(process_.get(), WaitMs(timeout)) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        if (!::GetExitCodeProcess(process_.get(), &code)) return -1;
        return static_cast<int>(code);
    }

    int Wait() override {
        for (;;) {
            if (auto code = WaitFor(Millis(INFINITE))) return *code;
        }
    }

    // The handle keeps the process ID ours: this never reaches another process.
    void Kill() override {
        if (IsAlive()) ::TerminateProcess(process_.get(), kKilledCode);
    }

    std::string ReadOutput(Millis timeout) override {
        std::lock_guard readLock(outMutex_);
        if (!output_.ok() || !readDone_.ok()) {
            // Nothing (more) to read: wait for the end instead, so a reading loop cannot spin.
            static_cast<void>(WaitFor(timeout));
            return {};
        }
        std::string output;
        char buffer[16384];
        bool first = true;
        while (output.size() < (1u << 20)) {
            DWORD got = 0;
            if (!first) {
                // After the first piece only what is there already.
                DWORD waiting = 0;
                if (!::PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &waiting, nullptr) ||
                    waiting == 0)
                    break;
            }
            if (!ReadPiece(buffer, sizeof buffer, first ? WaitMs(timeout) : INFINITE, got)) break;
            output.append(buffer, got);
            first = false;
        }
        return output;
    }

    HANDLE WaitHandle() const { return process_.get(); }

  private:
    // One overlapped read, waiting at most `wait`; false on time-out, and at the output's end,
    // which also closes our end.
    bool ReadPiece(char* buffer, DWORD size, DWORD wait, DWORD& got) {
        OVERLAPPED read{};
        read.hEvent = readDone_.get();
        ::ResetEvent(read.hEvent);
        if (!::ReadFile(output_.get(), buffer, size, nullptr, &read) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            output_.Reset();
            return false;
        }
        if (::WaitForSingleObject(read.hEvent, wait) != WAIT_OBJECT_0)
            ::CancelIoEx(output_.get(), &read);
        // Waits for the cancel as well: the buffer is not left to a read still under way.
        if (::GetOverlappedResult(output_.get(), &read, &got, TRUE) && got > 0) return true;
        if (::GetLastError() != ERROR_OPERATION_ABORTED) output_.Reset();
        return false;
    }

    win::OwnedHandle process_;
    const DWORD pid_;
    win::OwnedHandle output_;
    win::OwnedHandle readDone_;
    std::mutex outMutex_;
};

// The three standard handles of a child, each inheritable; NUL where nothing is wanted.
struct StandardHandles {
    win::OwnedHandle input, output, outputRead;
    HANDLE given = INVALID_HANDLE_VALUE;  // the caller's output file, not ours to close
};

bool PrepareHandles(const ProcessCommand& command, StandardHandles& handles) {
    if (!command.standardInput.empty()) {
        if (!FilledPipe(command.standardInput, handles.input)) return false;
    } else {
        handles.input.Reset(OpenNul(GENERIC_READ));
    }
    if (command.captureOutput) {
        if (!OutputPipe(handles.outputRead, handles.output)) return false;
    } else if (command.outputFile != kNoHandle) {
        handles.given = reinterpret_cast<HANDLE>(command.outputFile);
    } else {
        handles.output.Reset(OpenNul(GENERIC_WRITE));
    }
    return handles.input.ok() && (handles.output.ok() || handles.given != INVALID_HANDLE_VALUE);
}

std::unique_ptr<WindowsChild> Spawn(const ProcessCommand& command, bool detached) {
    ReapEndedDroppedChildren();
    if (command.program.empty()) return nullptr;
    std::error_code error;
    const std::filesystem::path program =
        std::filesystem::absolute(win::WidePath(command.program), error);
    if (error) return nullptr;
    std::wstring folder = command.workingDirectory.empty()
                              ? program.parent_path().wstring()
                              : win::WidePath(command.workingDirectory);

    std::vector<std::string> args = command.args;
    if (args.empty()) args.push_back(command.program);
    std::wstring line = CommandLine(args);
    const std::wstring environment = EnvironmentBlock(command.extraEnvironment);

    StandardHandles handles;
    if (!PrepareHandles(command, handles)) return nullptr;
    HANDLE output = handles.output.ok() ? handles.output.get() : handles.given;
    // Only these reach the child, not every inheritable handle another thread has open.
    std::vector<HANDLE> inherited{handles.input.get(), output};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return nullptr;
    const bool listed =
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                    inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.input.get();
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = list;
    const HANDLE job = command.endsWithProgram && !detached
                           ? reinterpret_cast<HANDLE>(ChildGuardGroup())
                           : nullptr;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                  (detached ? DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP : CREATE_NO_WINDOW);
    // Joins the job before it runs a single instruction.
    if (job != nullptr) flags |= CREATE_SUSPENDED;
    PROCESS_INFORMATION started{};
    const BOOL ok = listed && ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                               flags, const_cast<wchar_t*>(environment.c_str()),
                                               folder.empty() ? nullptr : folder.c_str(),
                                               &startup.StartupInfo, &started);
    ::DeleteProcThreadAttributeList(list);
    if (!ok) return nullptr;
    if (job != nullptr) {
        // A job refused (the program itself runs in one that forbids it): unguarded rather
        // than not at all.
        ::AssignProcessToJobObject(job, started.hProcess);
        ::ResumeThread(started.hThread);
    }
    ::CloseHandle(started.hThread);
    return std::make_unique<WindowsChild>(started.hProcess, started.dwProcessId,
                                          handles.outputRead.release());
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const ProcessCommand& command) {
    return Spawn(command, false);
}

void WaitForAnyEnd(const std::vector<ChildProcess*>& children, Millis timeout) {
    std::vector<HANDLE> handles;
    for (ChildProcess* child : children) {
        const auto* own = dynamic_cast<WindowsChild*>(child);
        if (own == nullptr || handles.size() == MAXIMUM_WAIT_OBJECTS) {
            // No handle to wait on: look again soon instead.
            timeout = std::min(timeout, Millis(20));
            continue;
        }
        handles.push_back(own->WaitHandle());
    }
    if (handles.empty()) {
        ::Sleep(WaitMs(timeout));
        return;
    }
    ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                             WaitMs(timeout));
}

int RunProcess(const ProcessCommand& command, bool wait) {
    // Only the ID comes back, so there is nobody to read captured output.
    ProcessCommand plain = command;
    plain.captureOutput = false;
    auto child = Spawn(plain, false);
    if (!child) return 0;
    const int pid = child->Pid();
    if (wait) (void)child->Wait();  // the caller asked for the ID only
    return pid;
}

int LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDirectory) {
    ProcessCommand command;
    command.program = program;
    command.args = args;
    command.workingDirectory = workingDirectory;
    // Detached from our console and its Ctrl+C: it outlives us as it should.
    auto child = Spawn(command, true);
    return child ? child->Pid() : 0;
}

}  // namespace ferrodot
