#include "os/child_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ferrodot {
namespace {

std::atomic<int> guardGroup{0};

// The guard's whole life; only system calls, nothing of the program's state.
[[noreturn]] void Guard(int programEnd) {
    // Only the program's end ends it: not a signal meant for the program or its terminal.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        ::signal(signal, SIG_IGN);
    ::prctl(PR_SET_NAME, "ferrodot-guard", 0, 0, 0);
    // Holds nothing of the program's open: no pipe a reader waits on, no lock.
    const int kept = ::fcntl(programEnd, F_DUPFD_CLOEXEC, 3);
    const int nothing = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2 && nothing >= 0; ++fd) ::dup2(nothing, fd);
    if (kept >= 3) {
        ::close_range(3, static_cast<unsigned>(kept) - 1, 0);
        ::close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
    }
    char byte = 0;
    for (;;) {
        const ssize_t read = ::read(kept >= 0 ? kept : programEnd, &byte, 1);
        if (read == 0 || (read < 0 && errno != EINTR)) break;
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

}  // namespace

bool StartChildGuard() {
    if (guardGroup.load() != 0) return true;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[1]);
        ::setpgid(0, 0);
        Guard(ends[0]);
    }
    ::close(ends[0]);
    // Here as well: whichever runs first, the group exists before a child is started into it.
    ::setpgid(pid, pid);
    // ends[1] stays open, never written, until the program ends.
    guardGroup.store(pid);
    return true;
}

NativeHandle ChildGuardGroup() {
    return guardGroup.load();
}

}  // namespace ferrodot
