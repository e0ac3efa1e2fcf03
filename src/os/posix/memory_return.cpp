#include "os/memory_return.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace ferrodot {

void SetUpMemoryReturn() {
    // Fewer arenas than glibc's default lower the peak of answers built at once by a quarter;
    // one or two alone mix the kept answers with the freed ones on the same pages.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    mallopt(M_ARENA_MAX, 2 * cores);
    // A fixed threshold also keeps glibc from raising it after each large block freed, which
    // would put the next large blocks into the arenas, where they stay once freed.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeFreeBytes));
}

void ReturnFreedMemory() {
    malloc_trim(0);
}

}  // namespace ferrodot
