#include "app/background_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace ferrodot {
namespace {

// Runs until told to stop.
void UntilStopped(std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(BackgroundThreadsTest, StopAllEndsEveryThreadAndThenStartsNothing) {
    BackgroundThreads threads;
    std::atomic<int> ended{0};
    const int owners[2] = {};
    for (const int& owner : owners) {
        threads.Start(&owner, [&](std::stop_token stop) {
            UntilStopped(stop);
            ++ended;
        });
    }
    threads.StopAll();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_TRUE(threads.Stopping());
    bool ran = false;
    EXPECT_FALSE(threads.Start(&owners[0], [&](std::stop_token) { ran = true; }));
    threads.StopAll();
    EXPECT_FALSE(ran);
}

TEST(BackgroundThreadsTest, AnOwnerStopsAndWaitsForItsOwnThreadsOnly) {
    BackgroundThreads threads;
    const int mine = 0;
    const int other = 0;
    std::atomic<bool> otherEnded{false};
    std::atomic<bool> askedToStop{true};
    threads.Start(&other, [&](std::stop_token stop) {
        UntilStopped(stop);
        otherEnded = true;
    });
    threads.Start(&mine, [&](std::stop_token stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        askedToStop = stop.stop_requested();
    });
    threads.Wait(&mine);
    EXPECT_FALSE(askedToStop.load()) << "waiting does not ask to stop";

    threads.Start(&mine, UntilStopped);
    threads.Stop(&mine);
    EXPECT_FALSE(otherEnded.load());

    const std::optional<std::stop_source> one = threads.Start(&mine, UntilStopped);
    ASSERT_TRUE(one);
    one->request_stop();
    threads.Wait(&mine);
    EXPECT_FALSE(otherEnded.load());
    threads.StopAll();
    EXPECT_TRUE(otherEnded.load());
}

TEST(BackgroundThreadsTest, ThreadsStartedWhileWaitingAreWaitedForToo) {
    BackgroundThreads threads;
    const int owner = 0;
    std::atomic<bool> secondEnded{false};
    threads.Start(&owner, [&](std::stop_token) {
        threads.Start(&owner, [&](std::stop_token) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            secondEnded = true;
        });
    });
    threads.Wait(&owner);
    EXPECT_TRUE(secondEnded.load());
}

// The waiting thread serves its events while it waits, so a thread that waits for one of them
// (as a box shown on the UI thread) ends; without that the stop would never return.
TEST(BackgroundThreadsTest, TheWaitingThreadServesWorkThatAThreadWaitsFor) {
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    const auto serve = [&] {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex);
            work.swap(posted);
        }
        for (auto& item : work) item();
    };
    std::atomic<int> served{0};
    {
        BackgroundThreads threads(serve);
        threads.Start(&served, [&](std::stop_token) {
            std::atomic<bool> answered{false};
            {
                std::lock_guard lock(mutex);
                posted.emplace_back([&] { answered = true; });
            }
            while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++served;
        });
    }  // stops and waits, serving
    EXPECT_EQ(served.load(), 1);
}

}  // namespace
}  // namespace ferrodot
