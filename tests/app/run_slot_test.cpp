/*
 * Checks that RunSlot lets one run go at a time on BackgroundThreads, and that a stopped run frees
 * the slot at once.
 */
#include "app/run_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/background_threads.h"

namespace ferrodot {
namespace {

// Stands for a long run that ends only when asked to.
void UntilStopped(std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(RunSlotTest, StartsARunOnlyWhenNoneIsGoing) {
    BackgroundThreads threads;
    RunSlot slot(threads);
    EXPECT_FALSE(slot.IsRunning());
    EXPECT_FALSE(slot.Ended()) << "no run yet";

    ASSERT_TRUE(slot.StartIfIdle(UntilStopped));
    EXPECT_TRUE(slot.IsRunning());
    EXPECT_FALSE(slot.StartIfIdle(UntilStopped));

    slot.Stop();
    EXPECT_FALSE(slot.IsRunning()) << "a stopped run no longer counts, even on its way out";
    EXPECT_TRUE(slot.Ended());
    // Accepted although the stopped run may not have returned yet.
    EXPECT_TRUE(slot.StartIfIdle([](std::stop_token) {}));
    slot.Wait();
    EXPECT_TRUE(slot.Ended());
}

TEST(RunSlotTest, GoingStopsEveryRunStillOnItsWay) {
    BackgroundThreads threads;
    std::atomic<int> ended{0};
    {
        // The inner block destroys the slot while the first run may still be ending and the second
        // has not been stopped. Both must have counted before the block is left, as ended is read
        // right after it.
        RunSlot slot(threads);
        const auto run = [&](std::stop_token stop) {
            UntilStopped(stop);
            ++ended;
        };
        ASSERT_TRUE(slot.StartIfIdle(run));
        slot.Stop();
        ASSERT_TRUE(slot.StartIfIdle(run));
    }
    EXPECT_EQ(ended.load(), 2);
}

}  // namespace
}  // namespace ferrodot
