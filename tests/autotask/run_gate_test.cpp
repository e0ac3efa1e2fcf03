#include "autotask/run_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stop_token>
#include <thread>

namespace ferrodot {
namespace {

TEST(RunGateTest, CloseWaitsForThePassingChangeAndLetsNoneThroughAfterwards) {
    RunGate gate;
    std::latch entered(1);
    std::latch release(1);
    std::atomic<bool> finished{false};
    std::thread run([&] {
        gate.Pass([&] {
            entered.count_down();
            release.wait();
            finished = true;
        });
    });
    entered.wait();
    // Asked while a change is passing (as the task table asks under its lock): no waiting.
    EXPECT_FALSE(gate.Closed());
    std::thread stop([&] { gate.Close(); });
    release.count_down();
    stop.join();
    EXPECT_TRUE(finished) << "Close returned while the change was still passing";
    run.join();
    EXPECT_TRUE(gate.Closed());
    bool ran = false;
    EXPECT_FALSE(gate.Pass([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// A run's gate closes with the run's stop, and that stop waits for the change that is passing.
TEST(RunGateTest, AGateGivenTheRunsStopClosesWithIt) {
    std::stop_source run;
    RunGate gate(run.get_token());
    std::latch entered(1);
    std::latch release(1);
    std::atomic<bool> finished{false};
    std::thread passing([&] {
        gate.Pass([&] {
            entered.count_down();
            release.wait();
            finished = true;
        });
    });
    entered.wait();
    std::thread stop([&] { run.request_stop(); });
    release.count_down();
    stop.join();
    EXPECT_TRUE(finished) << "the stop returned while the change was still passing";
    passing.join();
    EXPECT_TRUE(gate.Closed());
    EXPECT_FALSE(gate.Pass([] {}));
}

}  // namespace
}  // namespace ferrodot
