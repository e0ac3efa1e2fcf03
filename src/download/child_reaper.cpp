/*
 * Collects the exit status of child processes handed over by their owners, so they don't stay
 * behind as zombies. A hand-over adds the child to a shared list and wakes the reaper, which loops
 * until stopped: it reaps what has ended, then sleeps in poll on the pidfds and an eventfd. The
 * mutex guards the list but isn't held during poll, so a hand-over needn't wait for a sleeping
 * reaper.
 */
#include "download/child_reaper.h"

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

// The children handed over, kept for the whole process like the kernel's own list of them.
class DroppedChildren {
  public:
    DroppedChildren() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~DroppedChildren() {
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }
    DroppedChildren(const DroppedChildren&) = delete;
    DroppedChildren& operator=(const DroppedChildren&) = delete;

    // Takes over pidfd, which ReapEnded closes along with the entry; a negative one means the
    // child is found by timed polling.
    void Add(pid_t pid, int pidfd) {
        std::lock_guard lock(mutex_);
        children_.push_back({pid, pidfd});
        Wake();
    }

    // The eventfd keeps its count until it is read, so a wake sent between ReapEnded and poll
    // isn't lost.
    void Wake() {
        if (wakeFd_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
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
        // A waiting reaper may poll a descriptor closed here: it looks again.
        if (reaped > 0) Wake();
    }

    // Blocks until a child ends, one is handed over or Wake is called.
    void WaitForChange() {
        std::vector<pollfd> entries;
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (wakeFd_ >= 0) entries.push_back({wakeFd_, POLLIN, 0});
            for (const Child& child : children_) {
                if (child.pidfd >= 0) {
                    entries.push_back({child.pidfd, POLLIN, 0});
                } else {
                    // Poll can't see this child end, so a single one without a pidfd limits the
                    // whole wait to 250 ms.
                    timeout = kPollWithoutPidfdMs;
                }
            }
            if (wakeFd_ < 0) timeout = kPollWithoutPidfdMs;
        }
        if (::poll(entries.data(), entries.size(), timeout) > 0 && wakeFd_ >= 0) {
            std::uint64_t count = 0;
            // One read clears the wakes gathered so far. The descriptor is non-blocking, so this
            // returns at once when only a pidfd was ready.
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
    }

  private:
    struct Child {
        pid_t pid;
        int pidfd;
    };

    const int wakeFd_;
    std::mutex mutex_;
    std::vector<Child> children_;
};

DroppedChildren& Dropped() {
    static DroppedChildren dropped;
    return dropped;
}

}  // namespace

void HandOverDroppedChild(int pid, int pidfd) {
    Dropped().Add(static_cast<pid_t>(pid), pidfd);
}

void ReapEndedDroppedChildren() {
    Dropped().ReapEnded();
}

void ReapDroppedChildren(std::stop_token stop) {
    DroppedChildren& dropped = Dropped();
    // A stop during poll writes to the eventfd and ends the wait, which could otherwise last until
    // a child ends.
    const std::stop_callback wake(stop, [&dropped] { dropped.Wake(); });
    while (!stop.stop_requested()) {
        dropped.ReapEnded();
        dropped.WaitForChange();
    }
}

}  // namespace ferrodot
