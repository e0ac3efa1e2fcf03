/*
 * Checks how a task table queues, starts, stops and counts its rows while real worker threads run
 * against fake child processes. A scripted worker begins its row, attaches three children and then
 * waits at a gate, which gives the test time to stop the row or shut down. Once let go, the worker
 * tries to write again and records whether the table allowed it. Tests start a row, wait for the
 * worker's ready gate, act, and open the release gate before they end.
 */
#include "download/task_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/background_threads.h"
#include "download/task_state.h"
#include "os/process.h"
#include "task_table_fakes.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;
using test::FakeChild;
using test::Gate;
using test::RecordingTaskList;
using test::RecordingTimer;

// A worker that begins, hands out three fake processes, waits for the test, then tries to
// write once more and finish. It records what the table let it do.
struct ScriptedWorker {
    Gate ready;  // opened once the worker has begun and handed out its processes
    Gate release;
    FakeChild video{101};
    FakeChild audio{102};
    FakeChild merge{103};
    // The flags are atomic because the worker sets them while the test thread reads them.
    std::atomic<bool> lateStatusAccepted{false};
    std::atomic<bool> lateFileChangeRan{false};
    std::atomic<bool> finished{false};

    TaskTable::WorkerBody Body() {
        return [this](WorkerLink link) {
            link.Begin(std::chrono::system_clock::now());
            link.Attach(TaskProcess::Video, video);
            link.Attach(TaskProcess::Audio, audio);
            link.Attach(TaskProcess::Merge, merge);
            // Opened only after all three children are attached, so a test that waited here sees
            // their process IDs in the row.
            ready.Open();
            release.Wait();
            lateStatusAccepted = link.SetState(TaskState::Of(TaskPhase::Merging));
            link.UnlessStopped([&] { lateFileChangeRan = true; });
            link.Detach(TaskProcess::Video);
            link.Detach(TaskProcess::Audio);
            link.Detach(TaskProcess::Merge);
            // Also tried on a stopped row, where it must change neither the status nor the count
            // of running rows.
            link.Finish(TaskState::Finished(1));
            // Set last: once a test sees it, all the late attempts above are over and their flags
            // can be checked.
            finished = true;
        };
    }
};

class TaskTableTest : public ::testing::Test {
  protected:
    TaskTableTest() { table.SetWorkerBody(worker.Body()); }

    bool Add(const std::string& cid, const std::string& title = "第1话") {
        return table.AddTask({.videoUrl = "http://v",
                              .audioUrl = "http://a",
                              .episodeTitle = title,
                              .title = "作品",
                              .cid = cid});
    }
    // The gate stays open once opened, so this waits properly only for the first worker a test
    // starts. That test must also open worker.release before it ends, or the table's destructor
    // waits for a worker that never returns.
    void WaitActive(int row) {
        worker.ready.Wait();
        EXPECT_TRUE(table.Row(row)->active);
    }

    RecordingTaskList list;
    RecordingTimer timer;
    ScriptedWorker worker;  // outlives the table, whose destructor joins the worker
    BackgroundThreads threads;
    TaskTable table{list, timer, threads};
};

TEST_F(TaskTableTest, AddTaskAppendsQueuedRowAndRestartsClock) {
    ASSERT_TRUE(Add("11", "第一集"));
    ASSERT_TRUE(Add("12", "第二集"));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(list.Title(2), "第二集");
    EXPECT_EQ(list.Status(2), "排队中");
    EXPECT_EQ(timer.Last(), 750ms);
    const Task row = *table.Row(1);
    EXPECT_EQ(row.cid, "11");
    EXPECT_EQ(row.worker, WorkerState::NotStarted);
    EXPECT_FALSE(row.active);
    // Rows are numbered from 1, so with two rows 3 is the first number that does not exist.
    EXPECT_FALSE(table.Row(3).has_value());
}

TEST_F(TaskTableTest, SameCidRefusedWhileItsRowWaitsOrRuns) {
    ASSERT_TRUE(Add("7"));
    EXPECT_FALSE(Add("7")) << "the first row still waits";
    table.StartNext();
    WaitActive(1);
    EXPECT_FALSE(Add("7"));
    EXPECT_EQ(table.count(), 1);
    worker.release.Open();
    ASSERT_TRUE(list.WaitForStatus(1, "已完成（耗时 1s）"));
    // A finished row no longer blocks its CID, so this becomes row 2.
    EXPECT_TRUE(Add("7"));
    table.StopTask(2);  // cancelled before its turn: it will never download
    EXPECT_TRUE(Add("7"));
    // Three adds were accepted; the two refused ones took up no row.
    EXPECT_EQ(table.count(), 3);
}

TEST_F(TaskTableTest, ReservedRoomIsHeldUntilUsedOrGiven) {
    for (int i = 1; i <= 95; ++i) ASSERT_TRUE(Add(std::to_string(i)));
    std::optional<TaskReservation> room = table.Reserve(3);
    ASSERT_TRUE(room.has_value());
    // 95 rows used and 3 held leave 2, too few for another 3. The refusal holds nothing back
    // either, so 2 are still free.
    EXPECT_FALSE(table.Reserve(3).has_value());
    EXPECT_EQ(table.FreeRows(), 2);
    auto add = [&](const std::string& cid, TaskReservation* from) {
        return table.AddTaskChecked({.videoUrl = "http://v",
                                     .audioUrl = "http://a",
                                     .episodeTitle = "t",
                                     .title = "作品",
                                     .cid = cid},
                                    from);
    };
    EXPECT_EQ(add("96", nullptr), AddResult::Added);
    EXPECT_EQ(add("97", nullptr), AddResult::Added);
    EXPECT_EQ(add("98", nullptr), AddResult::Full) << "the rest is held";
    // Uses one of the three held rows: 98 are now in the table and 2 held.
    EXPECT_EQ(add("98", &*room), AddResult::Added);
    // A refused task gives nothing a place, so the reservation still holds its two rows.
    EXPECT_EQ(add("98", &*room), AddResult::Duplicate);
    room.reset();  // two held rows were never used
    EXPECT_EQ(table.FreeRows(), 2);
    EXPECT_TRUE(table.Reserve(2).has_value());
    EXPECT_EQ(table.count(), 98);
}

TEST_F(TaskTableTest, CancelledRowIsSkippedWithQueueFault) {
    Add("1");
    Add("2");
    table.StopTask(1);
    EXPECT_EQ(list.Status(1), "已取消排队");
    EXPECT_EQ(table.Row(1)->worker, WorkerState::Cancelled);

    // This start only passes the cancelled row and marks it; it does not go on to row 2 in the
    // same call.
    table.StartNext();
    EXPECT_EQ(list.Status(1), "任务队列异常");
    EXPECT_EQ(table.running(), 0);
    EXPECT_EQ(table.nextToStart(), 1);

    // Row 2 gets its turn with the second call.
    table.StartNext();
    EXPECT_EQ(table.running(), 1);
    WaitActive(2);
    worker.release.Open();
}

TEST_F(TaskTableTest, StoppedWorkerLosesItsProcessesAndWritesNothingMore) {
    Add("1");
    table.StartNext();
    WaitActive(1);
    // A copy taken while the row runs, so the process IDs can be checked apart from what the stop
    // changes.
    const Task running = *table.Row(1);
    EXPECT_TRUE(running.active);
    EXPECT_EQ(running.videoPid, 101);
    EXPECT_EQ(running.mergePid, 103);

    table.StopTask(1);
    EXPECT_EQ(list.Status(1), "已终止");
    EXPECT_TRUE(worker.video.killed);
    EXPECT_TRUE(worker.audio.killed);
    EXPECT_TRUE(worker.merge.killed);
    // The row is counted out at once, although its worker is still waiting at the gate.
    EXPECT_EQ(table.running(), 0);
    EXPECT_FALSE(table.Row(1)->active);

    worker.release.Open();
    while (!worker.finished) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(worker.lateStatusAccepted);
    EXPECT_FALSE(worker.lateFileChangeRan);
    EXPECT_EQ(list.History(1).back(), "已终止");
    // Still 0 and not -1: the worker's own finish must not count the row out a second time.
    EXPECT_EQ(table.running(), 0);
}

TEST_F(TaskTableTest, StoppingAnEndedRowChangesNothing) {
    Add("1");
    table.StartNext();
    WaitActive(1);
    worker.release.Open();
    ASSERT_TRUE(list.WaitForStatus(1, "已完成（耗时 1s）"));
    table.StopTask(1);
    // A number past the last row is ignored, without an error and without touching other rows.
    table.StopTask(5);  // beyond the table
    EXPECT_EQ(list.Status(1), "已完成（耗时 1s）");
    EXPECT_EQ(table.running(), 0);
}

TEST_F(TaskTableTest, HoldsAHundredRowsAndNoMore) {
    for (int i = 1; i <= kTaskCapacity; ++i) ASSERT_TRUE(Add(std::to_string(i)));
    EXPECT_FALSE(Add("extra"));
    EXPECT_EQ(table.count(), 100);
    // The refused task must not have appeared in the list either.
    EXPECT_EQ(list.RowCount(), 100);
}

TEST_F(TaskTableTest, ShutdownKillsOnlyTheWgetProcessesOfActiveRows) {
    Add("1");
    table.StartNext();
    WaitActive(1);
    table.KillRunningDownloads();
    EXPECT_TRUE(worker.video.killed);
    EXPECT_TRUE(worker.audio.killed);
    EXPECT_FALSE(worker.merge.killed) << "ffmpeg is left to finish";
    // Unlike a stop, this leaves the row's text as it was.
    EXPECT_EQ(list.Status(1), "下载中");
    worker.release.Open();
    while (!worker.finished) std::this_thread::sleep_for(1ms);
    // Nobody stopped the row, yet after the shutdown it takes no further state from its worker.
    EXPECT_FALSE(worker.lateStatusAccepted);
}

TEST_F(TaskTableTest, SkipWaitingRowsLeavesLaterRowsStartable) {
    Add("1");
    Add("2");
    table.StopTask(1);
    table.StopTask(2);
    // Passes both rows without the fault text that StartNext would give them, which is why row 1
    // still reads as cancelled at the end.
    table.SkipWaitingRows();
    EXPECT_EQ(table.nextToStart(), 2);
    // Added after the skip, so it lies beyond the rows passed and is the next to start.
    Add("3");
    table.StartNext();
    EXPECT_EQ(table.nextToStart(), 3);
    WaitActive(3);
    EXPECT_EQ(list.Status(1), "已取消排队");
    worker.release.Open();
}

// The program's stop reaches every running row through its stop source: the row's children are
// killed, its worker's wait on the row's stop ends, and nothing further is written to the row.
TEST_F(TaskTableTest, StoppingTheThreadsEndsEveryChildOfARunningRow) {
    // Starts as true, so only a refused SetState can make the check below hold.
    std::atomic<bool> lateStatusAccepted{true};
    table.SetWorkerBody([&](WorkerLink link) {
        link.Begin(std::chrono::system_clock::now());
        link.Attach(TaskProcess::Video, worker.video);
        link.Attach(TaskProcess::Audio, worker.audio);
        link.Attach(TaskProcess::Merge, worker.merge);
        worker.ready.Open();
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // Nobody notifies and the condition is never true, so the row's stop token is the only
        // thing that can end this wait. The plain condition_variable has no wait that takes a
        // token.
        never.wait(lock, link.StopToken(), [] { return false; });
        lateStatusAccepted = link.SetState(TaskState::Of(TaskPhase::Merging));
        link.Detach(TaskProcess::Video);
        link.Detach(TaskProcess::Audio);
        link.Detach(TaskProcess::Merge);
    });
    Add("1");
    table.StartNext();
    WaitActive(1);
    // The worker writes to a local of this test by reference, so it has to be over before the
    // checks read it and the test returns.
    EXPECT_TRUE(threads.StopAll().empty());
    EXPECT_TRUE(worker.video.killed);
    EXPECT_TRUE(worker.audio.killed);
    EXPECT_TRUE(worker.merge.killed);
    EXPECT_FALSE(lateStatusAccepted);
    EXPECT_EQ(list.Status(1), "下载中");
}

// A child attached once the row is stopped never runs on: it is killed at once.
TEST_F(TaskTableTest, AChildAttachedAfterTheStopIsKilledAtOnce) {
    Gate stopped;
    FakeChild late{104};
    std::atomic<bool> attached{true};
    table.SetWorkerBody([&](WorkerLink link) {
        link.Begin(std::chrono::system_clock::now());
        // Opened with no child attached yet, so the row can be stopped before it owns any process.
        worker.ready.Open();
        stopped.Wait();
        attached = link.Attach(TaskProcess::Merge, late);
        worker.finished = true;
    });
    Add("1");
    table.StartNext();
    WaitActive(1);
    table.StopTask(1);
    // Opened only after the stop, which makes sure the attach comes too late.
    stopped.Open();
    // Waits for the worker, which uses `stopped`, `late` and `attached` by reference. The checks
    // and the end of the test must come after it.
    threads.Stop(&table);
    EXPECT_FALSE(attached);
    EXPECT_TRUE(late.killed);
    EXPECT_EQ(list.Status(1), "已终止");
}

}  // namespace
}  // namespace ferrodot
