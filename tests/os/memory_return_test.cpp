#include "os/memory_return.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ferrodot {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizers keep freed memory in a heap of their own
#else
constexpr bool kOwnAllocator = false;
#endif

// Resident memory of this process in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Keeps the compiler from leaving out blocks that are only written.
void* volatile sink = nullptr;

char* Touched(std::size_t bytes) {
    auto* block = static_cast<char*>(std::malloc(bytes));
    std::memset(block, 1, bytes);
    sink = block;
    return block;
}

TEST(MemoryReturnTest, SmallBlocksFreedInAnotherThreadGoBackWhenAsked) {
    if (kOwnAllocator) GTEST_SKIP() << "not glibc's heap";
    // 64 MiB in blocks of 1 KiB, with a block after them so that the heap cannot shrink at its
    // end: freed, they stay resident in that thread's arena.
    std::vector<char*> blocks(std::size_t{64} * 1024);
    char* pin = nullptr;
    std::thread([&] {
        for (char*& block : blocks) block = Touched(1024);
        pin = Touched(64);
        for (char* block : blocks) std::free(block);
    }).join();
    const long held = ResidentKb();
    ReturnFreedMemory();
    const long after = ResidentKb();
    std::free(pin);
    EXPECT_GT(held - after, 32L * 1024) << held << " kB before, " << after << " kB after";
}

// In a child process: the set-up changes the heap of the whole process.
TEST(MemoryReturnDeathTest, AfterTheSetUpALargeBlockGoesBackTheMomentItIsFreed) {
    if (kOwnAllocator) GTEST_SKIP() << "not glibc's heap";
    EXPECT_EXIT(
        {
            SetUpMemoryReturn();
            // Without the set-up, this block freed would move glibc's threshold above the next.
            std::free(Touched(8 * kLargeFreeBytes));
            char* block = Touched(4 * kLargeFreeBytes);
            sink = Touched(64);  // the heap cannot shrink at its end
            const long held = ResidentKb();
            std::free(block);
            std::_Exit(held - ResidentKb() >= 3L * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ferrodot
