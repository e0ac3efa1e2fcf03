#include "parsing_service/idle_memory_return.h"

#include "os/memory_return.h"

namespace ferrodot::parsing {

void IdleMemoryReturn::Begin() {
    std::lock_guard lock(mutex_);
    ++building_;
}

void IdleMemoryReturn::Freed(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    freed_ += bytes;
}

void IdleMemoryReturn::End() {
    {
        std::lock_guard lock(mutex_);
        --building_;
        // Small answers leave little behind that the next ones would not reuse.
        if (building_ > 0 || freed_ < kLargeFreeBytes) return;
        freed_ = 0;
    }
    // Outside the lock: answers that begin meanwhile need not wait for the walk.
    giveBack_();
}

}  // namespace ferrodot::parsing
