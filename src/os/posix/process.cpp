#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "os/child_guard.h"
#include "os/child_reaper.h"
#include "os/paths.h"

extern char** environ;

namespace ferrodot {
namespace {

using Millis = std::chrono::milliseconds;

// Through syscall(): this C library's pidfd header lacks C++ linkage.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

using SteadyClock = std::chrono::steady_clock;

int PollTimeout(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

SteadyClock::time_point DeadlineAfter(Millis timeout) {
    const auto now = SteadyClock::now();
    if (timeout.count() <= 0) return now;
    if (timeout > std::chrono::duration_cast<Millis>(SteadyClock::time_point::max() - now))
        return SteadyClock::time_point::max();
    return now + timeout;
}

// Waits until `fd` is readable or the deadline passes; true when readable (or hung up).
bool PollReadable(int fd, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, PollTimeout(deadline));
        if (ready > 0) return true;
        if (ready == 0) {
            if (SteadyClock::now() >= deadline) return false;
            continue;  // poll's time-out is capped; go on waiting
        }
        if (errno != EINTR) return false;
    }
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
    return std::string(buffer) + "/" + path;
}

std::string NameOfVariable(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

// Our own environment with `extra` ("NAME=value") replacing or adding variables.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string name = NameOfVariable(*entry);
        bool replaced = false;
        for (const std::string& e : extra) replaced = replaced || NameOfVariable(e) == name;
        if (!replaced) result.emplace_back(*entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

class PosixChild final : public ChildProcess {
  public:
    PosixChild(pid_t pid, int pidfd, int outFd) : pid_(pid), pidfd_(pidfd), outFd_(outFd) {}

    ~PosixChild() override {
        if (outFd_ >= 0) ::close(outFd_);
        if (!TryReap()) {
            // Still running: reaped once it ends, so no zombie stays behind.
            HandOverDroppedChild(pid_, pidfd_);
        } else if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }

    int Pid() const override { return pid_; }

    bool IsAlive() override { return !TryReap(); }

    std::optional<int> WaitFor(Millis timeout) override {
        const auto deadline = DeadlineAfter(timeout);
        if (pidfd_ >= 0) {
            if (!TryReap()) PollReadable(pidfd_, deadline);
        } else {
            while (!TryReap() && SteadyClock::now() < deadline)
                std::this_thread::sleep_for(
                    std::min<SteadyClock::duration>(Millis(10), deadline - SteadyClock::now()));
        }
        std::lock_guard lock(mutex_);
        ReapLocked();
        if (!reaped_) return std::nullopt;
        return exitCode_;
    }

    int Wait() override {
        for (;;) {
            if (auto code = WaitFor(Millis::max())) return *code;
        }
    }

    void Kill() override {
        std::lock_guard lock(mutex_);
        if (reaped_) return;
        // Until we reap it the PID cannot be reused, and the pidfd never can.
        if (pidfd_ >= 0) {
            PidfdSendSignal(pidfd_, SIGKILL);
        } else {
            ::kill(pid_, SIGKILL);
        }
    }

    std::string ReadOutput(Millis timeout) override {
        std::lock_guard readLock(outMutex_);
        if (outFd_ < 0) {
            // Nothing (more) to read: wait for the end instead, so a reading loop cannot spin.
            WaitFor(timeout);
            return {};
        }
        std::string output;
        if (!PollReadable(outFd_, DeadlineAfter(timeout))) return output;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
                if (output.size() >= (1u << 20)) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(outFd_);
                outFd_ = -1;
            }
            break;
        }
        return output;
    }

    int WaitHandle() const { return pidfd_; }

  private:
    // True once the child has ended and been reaped.
    bool TryReap() {
        std::lock_guard lock(mutex_);
        ReapLocked();
        return reaped_;
    }

    void ReapLocked() {
        if (reaped_) return;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == pid_) {
            reaped_ = true;
            exitCode_ = ExitCodeOf(status);
        } else if (result < 0) {
            reaped_ = true;  // not our child any more (reaped elsewhere)
            exitCode_ = -1;
        }
    }

    const pid_t pid_;
    const int pidfd_;
    int outFd_;
    std::mutex mutex_;
    std::mutex outMutex_;
    bool reaped_ = false;
    int exitCode_ = -1;
};

// The read end of a pipe that already holds all of `text` and its end, so handing it over never
// blocks on the child and no write can meet a closed pipe. -1 when it does not fit.
int FilledPipe(const std::string& text) {
    constexpr std::size_t kLimit = 1u << 20;
    int fds[2] = {-1, -1};
    if (text.size() > kLimit || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    if (text.size() > 65536) ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(kLimit));
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    if (written < text.size()) {
        ::close(fds[0]);
        return -1;
    }
    // The child reads with blocking calls.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
    return fds[0];
}

std::unique_ptr<PosixChild> Spawn(const ProcessCommand& command, bool newSession) {
    // Also where no reaper runs, dropped children are not left as zombies for long.
    ReapEndedDroppedChildren();
    if (command.program.empty()) return nullptr;
    // The child changes folder before it runs the program, so a relative path is made whole.
    const std::string program = AbsolutePath(command.program);
    std::string folder =
        command.workingDirectory.empty() ? DirectoryOf(program) : command.workingDirectory;
    if (folder.empty()) folder = "/";

    std::vector<std::string> args = command.args;
    if (args.empty()) args.push_back(program);
    std::vector<std::string> environment = Environment(command.extraEnvironment);
    std::vector<char*> argv = PointersTo(args);
    std::vector<char*> envp = PointersTo(environment);

    int pipeFds[2] = {-1, -1};
    if (command.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    const int inputFd = command.standardInput.empty() ? -1 : FilledPipe(command.standardInput);
    if (!command.standardInput.empty() && inputFd < 0) {
        for (int fd : pipeFds) {
            if (fd >= 0) ::close(fd);
        }
        return nullptr;
    }

    SpawnSetup setup;
    if (inputFd >= 0) {
        ::posix_spawn_file_actions_adddup2(&setup.actions_, inputFd, 0);
    } else {
        ::posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
    }
    if (command.captureOutput) {
        ::posix_spawn_file_actions_adddup2(&setup.actions_, pipeFds[1], 1);
        ::posix_spawn_file_actions_adddup2(&setup.actions_, pipeFds[1], 2);
    } else if (command.outputFile != kNoHandle) {
        const int output = static_cast<int>(command.outputFile);
        ::posix_spawn_file_actions_adddup2(&setup.actions_, output, 1);
        ::posix_spawn_file_actions_adddup2(&setup.actions_, output, 2);
    }
    ::posix_spawn_file_actions_addchdir_np(&setup.actions_, folder.c_str());
    // Nothing of ours beyond the three standard streams reaches the child, not even
    // descriptors that another thread opened without close-on-exec.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&setup.attr_, &none);
    ::posix_spawnattr_setsigdefault(&setup.attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    const auto guardGroup =
        static_cast<pid_t>(command.endsWithProgram && !newSession ? ChildGuardGroup() : 0);
    if (guardGroup > 0) {
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&setup.attr_, guardGroup);
    }
    ::posix_spawnattr_setflags(&setup.attr_, flags);

    pid_t pid = 0;
    int error = ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(),
                              envp.data());
    if (error == EPERM && guardGroup > 0) {
        // The guard is gone (killed by hand): the child runs unguarded rather than not at all.
        ::posix_spawnattr_setflags(&setup.attr_,
                                   static_cast<short>(flags & ~POSIX_SPAWN_SETPGROUP));
        error = ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(),
                              envp.data());
    }
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (inputFd >= 0) ::close(inputFd);
    if (error != 0) {
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
        return nullptr;
    }
    if (pipeFds[0] >= 0) ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    // An unreaped child keeps its PID, so this pidfd is for this child and no other.
    const int pidfd = PidfdOpen(pid);
    return std::make_unique<PosixChild>(pid, pidfd, pipeFds[0]);
}

// "Name:", "State:" and "Tgid:" of /proc/<pid>/status; false when there is no such process.
struct ProcStatus {
    std::string name;
    char state = '?';
    long tgid = 0;
};

bool ReadProcStatus(int pid, ProcStatus& status) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        std::size_t start = colon + 1;
        while (start < line.size() && (line[start] == '\t' || line[start] == ' ')) ++start;
        const std::string value = line.substr(start);
        if (key == "Name") status.name = value;
        if (key == "State" && !value.empty()) status.state = value[0];
        if (key == "Tgid") status.tgid = std::strtol(value.c_str(), nullptr, 10);
    }
    return true;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string ReadLink(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const ProcessCommand& command) {
    return Spawn(command, false);
}

void WaitForAnyEnd(const std::vector<ChildProcess*>& children, Millis timeout) {
    std::vector<pollfd> entries;
    for (ChildProcess* child : children) {
        const auto* posix = dynamic_cast<PosixChild*>(child);
        if (posix == nullptr || posix->WaitHandle() < 0) {
            // No handle to wait on: look again soon instead.
            timeout = std::min(timeout, Millis(20));
            continue;
        }
        if (!child->IsAlive()) return;
        entries.push_back({posix->WaitHandle(), POLLIN, 0});
    }
    const auto deadline = DeadlineAfter(timeout);
    for (;;) {
        const int ready = ::poll(entries.data(), entries.size(), PollTimeout(deadline));
        if (ready >= 0 || errno != EINTR || SteadyClock::now() >= deadline) return;
    }
}

int RunProcess(const ProcessCommand& command, bool wait) {
    // Only the PID comes back, so there is nobody to read captured output.
    ProcessCommand plain = command;
    plain.captureOutput = false;
    auto child = Spawn(plain, false);
    if (!child) return 0;
    const int pid = child->Pid();
    if (wait) (void)child->Wait();  // the caller asked for the pid only
    return pid;
}

int LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDirectory) {
    ProcessCommand command;
    command.program = program;
    command.args = args;
    command.workingDirectory = workingDirectory;
    // A session of its own: no hang-up or terminal signal of ours reaches it after we exit.
    auto child = Spawn(command, true);
    return child ? child->Pid() : 0;
}

bool IsProcessAlive(int pid) {
    if (pid <= 0) return false;
    ProcStatus status;
    if (!ReadProcStatus(pid, status)) return false;
    // A zombie has ended; a thread ID is not a process.
    return status.state != 'Z' && status.state != 'X' && status.tgid == pid;
}

std::string ProcessExeName(int pid) {
    if (pid <= 0) return {};
    ProcStatus status;
    if (!ReadProcStatus(pid, status) || status.state == 'Z' || status.state == 'X' ||
        status.tgid != pid)
        return {};
    std::string exe = ReadLink("/proc/" + std::to_string(pid) + "/exe");
    if (exe.empty()) return status.name;  // not ours to inspect: the kernel's short name
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted))
        exe.resize(exe.size() - deleted.size());
    return exe.substr(exe.rfind('/') + 1);
}

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

void KeepOutOfCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::vector<std::string> SearchPathFolders() {
    const char* path = std::getenv("PATH");
    const std::string_view search = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string_view::npos) end = search.size();
        folders.emplace_back(search.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::string FindProgram(const std::string& name, const std::string& programFolder) {
    return FindProgram(name, programFolder, SearchPathFolders());
}

std::string FindProgram(const std::string& name, const std::string& programFolder,
                        const std::vector<std::string>& searchPath) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    if (!programFolder.empty() && IsExecutableFile(programFolder + "/" + name))
        return programFolder + "/" + name;
    for (const std::string& folder : searchPath) {
        // Only absolute entries: an empty or relative one would search the current folder.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

std::string ProgramFolder() {
    const std::string exe = ReadLink("/proc/self/exe");
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace ferrodot
