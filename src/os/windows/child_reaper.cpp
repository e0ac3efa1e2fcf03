#include "os/child_reaper.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace ferrodot {
namespace {

// One reaper's own wake-up, as on the other systems: a stop wakes only the reaper it stops.
class WakeEvent {
  public:
    WakeEvent() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~WakeEvent() {
        if (event_ != nullptr) ::CloseHandle(event_);
    }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    HANDLE get() const { return event_; }
    void Wake() const {
        if (event_ != nullptr) ::SetEvent(event_);
    }

  private:
    const HANDLE event_;
};

// A wait takes at most this many handles, the reaper's own event among them.
constexpr std::size_t kMostWaited = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD kLookAgainMs = 250;

// A process handle keeps the child's ID from being reused until it is closed here.
class DroppedChildren {
  public:
    void Add(HANDLE process) {
        std::lock_guard lock(mutex_);
        children_.push_back(process);
        WakeAllLocked();
    }

    void AddWaiter(const WakeEvent* waiter) {
        std::lock_guard lock(mutex_);
        waiters_.push_back(waiter);
    }
    void RemoveWaiter(const WakeEvent* waiter) {
        std::lock_guard lock(mutex_);
        std::erase(waiters_, waiter);
    }

    void ReapEnded() {
        std::lock_guard lock(mutex_);
        const auto reaped = std::erase_if(children_, [](HANDLE process) {
            if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return false;
            ::CloseHandle(process);
            return true;
        });
        // Another reaper may wait on a handle closed here: it looks again.
        if (reaped > 0) WakeAllLocked();
    }

    // Blocks until a child ends, one is handed over or `own` is woken.
    void WaitForChange(const WakeEvent& own) {
        std::vector<HANDLE> handles;
        DWORD timeout = INFINITE;
        {
            std::lock_guard lock(mutex_);
            if (own.get() != nullptr) {
                handles.push_back(own.get());
            } else {
                timeout = kLookAgainMs;
            }
            for (HANDLE process : children_) {
                if (handles.size() == kMostWaited) {
                    timeout = kLookAgainMs;  // the rest are looked at again soon
                    break;
                }
                // Duplicated: the original may be closed by another reaper while this waits.
                HANDLE copy = nullptr;
                if (::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy,
                                      SYNCHRONIZE, FALSE, 0)) {
                    handles.push_back(copy);
                } else {
                    timeout = kLookAgainMs;
                }
            }
        }
        if (handles.empty()) {
            ::Sleep(timeout);
            return;
        }
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                 timeout);
        const std::size_t first = own.get() != nullptr ? 1 : 0;
        for (std::size_t i = first; i < handles.size(); ++i) ::CloseHandle(handles[i]);
    }

  private:
    void WakeAllLocked() {
        for (const WakeEvent* waiter : waiters_) waiter->Wake();
    }

    std::mutex mutex_;
    std::vector<HANDLE> children_;
    std::vector<const WakeEvent*> waiters_;
};

DroppedChildren& Dropped() {
    static DroppedChildren dropped;
    return dropped;
}

}  // namespace

void HandOverDroppedChild(int, NativeHandle handle) {
    // Without its handle the child is no longer ours to look after.
    if (handle == kNoHandle || handle == 0) return;
    Dropped().Add(reinterpret_cast<HANDLE>(handle));
}

void ReapEndedDroppedChildren() {
    Dropped().ReapEnded();
}

void ReapDroppedChildren(std::stop_token stop) {
    DroppedChildren& dropped = Dropped();
    const WakeEvent own;
    dropped.AddWaiter(&own);
    {
        // An auto-reset event stays set until the wait takes it: a stop before the wait is seen.
        const std::stop_callback wake(stop, [&own] { own.Wake(); });
        while (!stop.stop_requested()) {
            dropped.ReapEnded();
            dropped.WaitForChange(own);
        }
    }
    dropped.RemoveWaiter(&own);
}

}  // namespace ferrodot
