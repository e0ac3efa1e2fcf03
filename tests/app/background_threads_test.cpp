/*
 * Exercises the thread keeper with real threads: stopping by owner or all at once, waiting,
 * serving events during a wait, deadlines, and shared stop sources. Owners are plain variables of
 * which only the address matters. Most threads spin until their stop token is set and then leave a
 * mark in an atomic, so a mark read after a stop or wait shows whether that thread had really
 * ended.
 */
#include "app/background_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
    // Two elements give two distinct addresses, hence two owners.
    const int owners[2] = {};
    for (const int& owner : owners) {
        threads.Start(&owner, [&](std::stop_token stop) {
            UntilStopped(stop);
            ++ended;
        });
    }
    threads.StopAll();
    // Each thread counts only after seeing its stop, so 2 shows that StopAll both asked and
    // waited.
    EXPECT_EQ(ended.load(), 2);
    EXPECT_TRUE(threads.Stopping());
    bool ran = false;
    EXPECT_FALSE(threads.Start(&owners[0], [&](std::stop_token) { ran = true; }));
    // Would wait for a thread started by mistake, so that the flag below is final when it is read.
    threads.StopAll();
    EXPECT_FALSE(ran);
}

// The other owner's thread runs throughout as a witness: its flag must stay false through each
// stop and wait on the first owner, and turn true only at StopAll.
TEST(BackgroundThreadsTest, AnOwnerStopsAndWaitsForItsOwnThreadsOnly) {
    BackgroundThreads threads;
    const int mine = 0;
    const int other = 0;
    std::atomic<bool> otherEnded{false};
    // Starts as true, so the false expected below can only have been written by the thread itself.
    std::atomic<bool> askedToStop{true};
    threads.Start(&other, [&](std::stop_token stop) {
        UntilStopped(stop);
        otherEnded = true;
    });
    threads.Start(&mine, [&](std::stop_token stop) {
        // Leaves Wait time to begin, so a stop request made by it would be visible in the next
        // line.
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
    // The returned source controls just this one thread; Wait would hang if the request did not
    // reach it.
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
    // The second thread is registered from inside the first, possibly after Wait has begun. A Wait
    // that covered only the threads it found at the start could return during the 20 ms sleep,
    // with the flag still false.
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
            // Takes the work out under the lock and runs it after the lock is released, so an item
            // may post more without a deadlock.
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
                // Capturing the local flag by reference is sound because the thread does not leave
                // its scope until this item has run.
                posted.emplace_back([&] { answered = true; });
            }
            while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++served;
        });
    }  // stops and waits, serving
    EXPECT_EQ(served.load(), 1);
}

// A thread that does not listen to its stop holds StopAll only up to the deadline; it is named,
// and it may still end afterwards without harm.
TEST(BackgroundThreadsTest, StopAllGoesOnAfterItsDeadlineAndNamesWhatHeldIt) {
    std::vector<std::string> reported;
    // Both flags are shared with the stubborn thread, which outlives the block below; references
    // to locals of that block would dangle.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        BackgroundThreads threads({},
                                  [&](const std::vector<std::string>& names) { reported = names; });
        const int owner = 0;
        threads.Start(&owner, UntilStopped, "听话的线程");
        threads.Start(
            &owner,
            [release, ended](std::stop_token) {
                while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ended->store(true);
            },
            "不听话的线程");
        // After 20 ms only the thread that ignores its token is left; the obedient one has ended
        // and is not named.
        const std::vector<std::string> held = threads.StopAll(std::chrono::milliseconds(20));
        EXPECT_EQ(held, std::vector<std::string>{"不听话的线程"});
        EXPECT_EQ(reported, held);
        // Emptied so that a second report would show up below.
        reported.clear();
        EXPECT_TRUE(threads.StopAll(std::chrono::milliseconds(20)).empty())
            << "a thread left behind is not waited for again";
        EXPECT_TRUE(reported.empty());
    }  // gone before the thread it left behind
    // Lets the abandoned thread finish, and the loop after it waits until it has, so it does not
    // run on into other tests.
    release->store(true);
    while (!ended->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The owner's own stop source stops the thread, and a stop of the threads reaches what the
// owner hung on that source.
TEST(BackgroundThreadsTest, AThreadStartedWithItsOwnersStopSourceStopsThroughEither) {
    BackgroundThreads threads;
    const int owner = 0;
    std::stop_source own;
    std::atomic<bool> callbackRan{false};
    const std::stop_callback told(own.get_token(), [&] { callbackRan = true; });
    // The thread gets the caller's source instead of a new one, so Stop on the owner also fires
    // the callback registered above.
    const std::optional<std::stop_source> given = threads.Start(&owner, UntilStopped, "", own);
    ASSERT_TRUE(given);
    EXPECT_TRUE(*given == own) << "the thread's stop is the owner's";
    threads.Stop(&owner);
    EXPECT_TRUE(callbackRan.load());

    std::stop_source second;
    std::atomic<bool> ended{false};
    threads.Start(
        &owner,
        [&](std::stop_token stop) {
            UntilStopped(stop);
            ended = true;
        },
        "", second);
    // Now the other direction: the request is made on the owner's source, without calling Stop,
    // and the thread must still end.
    second.request_stop();
    threads.Wait(&owner);
    EXPECT_TRUE(ended.load());
}

// An empty name is replaced by a placeholder, so the thread without a name still counts in the
// line.
TEST(BackgroundThreadsTest, TheLineNamesEveryThreadLeftBehind) {
    EXPECT_EQ(HeldThreadsText({"下载任务 第1话", ""}),
              "以下线程未在限时内结束，程序不再等待：下载任务 第1话、未命名线程");
}

}  // namespace
}  // namespace ferrodot
