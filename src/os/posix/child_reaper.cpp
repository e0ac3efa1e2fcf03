#include "os/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ferrodot {
namespace {

constexpr int kPollWithoutPidfdMs = 250;

// One reaper's own wake-up: a stop wakes exactly the reaper it stops, never another one that
// shares the list (each may read and clear only its own descriptor).
class WakeFd {
  public:
    WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int fd() const { return fd_; }
    void Wake() const {
        if (fd_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
    void Clear() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    }

  private:
    const int fd_;
};

// The children handed over, kept for the whole process like the kernel's own list of them.
class DroppedChildren {
  public:
    void Add(pid_t pid, int pidfd) {
        std::lock_guard lock(mutex_);
        children_.push_back({pid, pidfd});
        WakeAllLocked();
    }

    void AddWaiter(const WakeFd* waiter) {
        std::lock_guard lock(mutex_);
        waiters_.push_back(waiter);
    }
    void RemoveWaiter(const WakeFd* waiter) {
        std::lock_guard lock(mutex_);
        std::erase(waiters_, waiter);
    }

    void ReapEnded() {
        std::lock_guard lock(mutex_);
        const auto reaped = std::erase_if(children_, [](const Child& child) {
            int status = 0;
            pid_t result;
            do {
                result = ::waitpid(child.pid, &status, WNOHANG);
            } while (result < 0 && errno == EINTR);
            if (result == 0) return false;  // still running
            // Reaped now, or no longer ours (reaped elsewhere).
            if (child.pidfd >= 0) ::close(child.pidfd);
            return true;
        });
        // Another reaper may poll a descriptor closed here: it looks again.
        if (reaped > 0) WakeAllLocked();
    }

    // Blocks until a child ends, one is handed over or `own` is woken.
    void WaitForChange(const WakeFd& own) {
        std::vector<pollfd> entries;
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (own.fd() >= 0) {
                entries.push_back({own.fd(), POLLIN, 0});
            } else {
                timeout = kPollWithoutPidfdMs;
            }
            for (const Child& child : children_) {
                if (child.pidfd >= 0) {
                    entries.push_back({child.pidfd, POLLIN, 0});
                } else {
                    timeout = kPollWithoutPidfdMs;
                }
            }
        }
        if (::poll(entries.data(), entries.size(), timeout) > 0 && own.fd() >= 0) own.Clear();
    }

  private:
    struct Child {
        pid_t pid;
        int pidfd;
    };

    void WakeAllLocked() {
        for (const WakeFd* waiter : waiters_) waiter->Wake();
    }

    std::mutex mutex_;
    std::vector<Child> children_;
    std::vector<const WakeFd*> waiters_;
};

DroppedChildren& Dropped() {
    static DroppedChildren dropped;
    return dropped;
}

}  // namespace

void HandOverDroppedChild(int pid, NativeHandle handle) {
    Dropped().Add(static_cast<pid_t>(pid), static_cast<int>(handle));
}

void ReapEndedDroppedChildren() {
    Dropped().ReapEnded();
}

void ReapDroppedChildren(std::stop_token stop) {
    DroppedChildren& dropped = Dropped();
    const WakeFd own;
    dropped.AddWaiter(&own);
    {
        // A stop before the wait leaves the descriptor readable, so the wait returns at once.
        const std::stop_callback wake(stop, [&own] { own.Wake(); });
        while (!stop.stop_requested()) {
            dropped.ReapEnded();
            dropped.WaitForChange(own);
        }
    }
    dropped.RemoveWaiter(&own);
}

}  // namespace ferrodot
