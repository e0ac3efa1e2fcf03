/*
 * Checks what survives a task table: which rows it keeps for the next run, what pausing, removing
 * and requeueing leave behind, and how the queue file is written and read back. The first fixture
 * scripts its workers by CID, so a test picks each row's fate when it adds the row and then starts
 * the rows one by one in order. Kept rows are handed to a second table as if the program had been
 * started again. The second fixture puts a keeper between a table and a real file in a temporary
 * folder and reads the outcome from the table, the log and the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "download/file_names.h"
#include "download/task_queue_keeper.h"
#include "download/task_table.h"
#include "os/process.h"
#include "support/log_lines.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"
#include "task_table_fakes.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;
using test::Gate;
using test::RecordingTaskList;
using test::RecordingTimer;

TaskRequest Request(const std::string& cid) {
    return {.videoUrl = "http://v/" + cid,
            .audioUrl = "http://a/" + cid,
            .episodeTitle = "第" + cid + "话",
            .title = "作品",
            .cid = cid};
}

// Workers that act by the CID of their row: "done" finishes its file, "fail" fails on a full
// disk, any other begins, notes its folder and waits for the test.
class TaskTableKeepTest : public ::testing::Test {
  protected:
    TaskTableKeepTest() {
        table.SetWorkerBody([this](WorkerLink link) {
            const std::string cid = link.task().cid;
            link.Begin(std::chrono::system_clock::now());
            link.SetFolder("/save/作品");
            if (cid == "done") {
                // Nothing is written to disk; the path is only noted, and a later removal has to
                // hand it back.
                link.SetOutputFile("/save/作品/第done话.mp4");
                link.Finish(TaskState::Finished(1));
                return;
            }
            if (cid == "fail") {
                link.Finish(TaskState::Failed(FailedStep::VideoStream, FailureKind::DiskFull,
                                              "No space left on device"));
                return;
            }
            // The folder is set and the child attached before the counter goes up, so once
            // StartWaiting returns a test can rely on both.
            link.Attach(TaskProcess::Video, child);
            ++waiting;
            // Held until the fixture is destroyed, so the row counts as running for as long as the
            // test does not stop, pause or remove it.
            release.Wait();
            link.Detach(TaskProcess::Video);
        });
    }
    // Runs before any member is destroyed, so the waiting workers are let go before the table and
    // the threads they run on are taken down.
    ~TaskTableKeepTest() override { release.Open(); }

    // Starts the next row, whose worker is to wait for the test.
    void StartWaiting() {
        // Read before the start, since the worker may count itself before StartNext even returns.
        // Use this only when the next row is one that waits: a row that ends or is passed never
        // raises the counter, and the loop would not end.
        const int before = waiting;
        table.StartNext();
        while (waiting == before) std::this_thread::sleep_for(1ms);
    }
    void StartAndWait(int row, const std::string& status) {
        // StartNext takes no row number, so `row` must be the one whose turn it is.
        table.StartNext();
        ASSERT_TRUE(list.WaitForStatus(row, status, 30s)) << list.Status(row);
    }

    RecordingTaskList list;
    RecordingTimer timer;
    // One child serves all waiting rows, and once killed it stays killed for the rest of the test.
    test::FakeChild child{301};
    std::atomic<int> waiting{0};
    Gate release;
    BackgroundThreads threads;
    // Declared last and so destroyed first, while the list, timer, child, gate and threads it
    // works with still exist.
    TaskTable table{list, timer, threads};
};

TEST_F(TaskTableKeepTest, KeptRowsAreTheUnfinishedOnesAndComeBackInTheirPlaces) {
    for (const char* cid : {"done", "fail", "stop", "run", "wait", "cancel"})
        ASSERT_TRUE(table.AddTask(Request(cid)));
    // The steps below leave row 1 finished, 2 failed, 3 stopped, 4 running, 5 waiting and 6
    // cancelled before its turn, one row for each way a task can stand.
    StartAndWait(1, "已完成（耗时 1s）");
    StartAndWait(2, "视频流下载失败");
    StartWaiting();
    table.StopTask(3);
    StartWaiting();
    table.StopTask(6);

    const std::vector<KeptTask> kept = table.KeptRows();
    // Six rows less the finished one. The indexes below count from 0 in row order, so kept[2] is
    // row 4.
    ASSERT_EQ(kept.size(), 5u);
    std::vector<std::string> cids;
    for (const KeptTask& row : kept) cids.push_back(row.request.cid);
    EXPECT_EQ(cids, (std::vector<std::string>{"fail", "stop", "run", "wait", "cancel"}));
    EXPECT_EQ(kept[0].state.failure->kind, FailureKind::DiskFull);
    EXPECT_EQ(kept[1].state.phase, TaskPhase::Stopped);
    // A running row goes on where it was: as waiting, in its folder with its partial files.
    EXPECT_EQ(kept[2].state.phase, TaskPhase::Queued);
    EXPECT_EQ(kept[2].request.folder, "/save/作品");
    // This row never started, so no worker gave it a folder.
    EXPECT_EQ(kept[3].request.folder, "");
    EXPECT_EQ(kept[4].state.phase, TaskPhase::Cancelled);

    // The next run: the ended rows first and passed by the clock, then the waiting ones.
    RecordingTaskList nextList;
    RecordingTimer nextTimer;
    TaskTable next{nextList, nextTimer, threads};
    next.Restore(kept);
    EXPECT_EQ(next.count(), 5);
    // The number is that of the last row passed: rows 1 to 3 had ended already, so the next start
    // takes row 4.
    EXPECT_EQ(next.nextToStart(), 3);
    EXPECT_EQ(nextList.Status(1), "视频流下载失败");
    EXPECT_EQ(nextList.Status(2), "已终止");
    EXPECT_EQ(nextList.Status(3), "已取消排队");
    EXPECT_EQ(nextList.Status(4), "排队中");
    EXPECT_EQ(next.Row(4)->cid, "run");
    EXPECT_EQ(next.Row(4)->folder, "/save/作品");
    EXPECT_EQ(next.Row(5)->cid, "wait");
    EXPECT_EQ(next.UnfinishedRows(), 2);
    // Rows that had ended in the last run leave this run its whole room.
    EXPECT_EQ(next.FreeRows(), kTaskCapacity - 2);
    // The ended rows fail, stop and cancel come first, then run and wait, each group in its old
    // order: indexes 0, 1, 4, 2, 3. Whole rows are compared, so a request or state changed on the
    // way would show up too.
    EXPECT_EQ(next.KeptRows(),
              (std::vector<KeptTask>{kept[0], kept[1], kept[4], kept[2], kept[3]}));
}

// A paused row, running or waiting, says so, is passed by the clock without a word, comes back
// paused in the next run and can be queued again from there.
TEST_F(TaskTableKeepTest, APausedRowStaysPausedAcrossTheClockAndTheNextRun) {
    for (const char* cid : {"run", "wait"}) ASSERT_TRUE(table.AddTask(Request(cid)));
    StartWaiting();
    // Row 1 is running and row 2 still waits, so both ways into the paused state are covered.
    table.PauseTask(1);
    table.PauseTask(2);
    EXPECT_TRUE(child.killed);
    EXPECT_EQ(table.running(), 0);
    // Without this start the test would not show that a paused row is passed rather than started
    // or given another text.
    table.StartNext();  // the clock reaches the paused waiting row
    EXPECT_EQ(list.Status(1), "已暂停");
    EXPECT_EQ(list.Status(2), "已暂停");

    const std::vector<KeptTask> kept = table.KeptRows();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].state.phase, TaskPhase::Paused);
    EXPECT_EQ(kept[1].state.phase, TaskPhase::Paused);
    EXPECT_EQ(kept[0].request.folder, "/save/作品");

    RecordingTaskList nextList;
    RecordingTimer nextTimer;
    TaskTable next{nextList, nextTimer, threads};
    ASSERT_EQ(next.Restore(kept), 2u);
    EXPECT_EQ(nextList.Status(1), "已暂停");
    // Paused rows are not counted as unfinished, although both are kept for the next run.
    EXPECT_EQ(next.UnfinishedRows(), 0);
    // Queueing again appends a new row: two were restored, so it becomes row 3 and takes the old
    // row's folder along.
    ASSERT_EQ(next.Requeue(1), AddResult::Added);
    EXPECT_EQ(nextList.Status(3), "排队中");
    EXPECT_EQ(next.Row(3)->folder, "/save/作品");
}

TEST_F(TaskTableKeepTest, ARemovedRowStopsGivesItsFilesAndIsPassedSilently) {
    for (const char* cid : {"101", "wait", "done"}) ASSERT_TRUE(table.AddTask(Request(cid)));
    StartWaiting();

    // The result is empty when there is no such row any more. Otherwise it lists the files the row
    // may have left behind.
    const auto files = table.RemoveTask(1);
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(child.killed);
    EXPECT_EQ(table.running(), 0);
    EXPECT_TRUE(list.Removed(1));
    // Row numbers are not reused or shifted: after this, rows 2 and 3 still answer to their old
    // numbers.
    EXPECT_FALSE(table.Row(1).has_value());
    EXPECT_EQ(*files, IntermediateFiles("/save/作品", "101"));
    EXPECT_NE(std::find(files->begin(), files->end(), "/save/作品/101.video.m4s"), files->end());
    EXPECT_FALSE(table.RemoveTask(1).has_value()) << "only once";

    // A waiting row that is removed never starts and says nothing more.
    const auto none = table.RemoveTask(2);
    // An empty list is not the same as no result: the row was there and is now removed, but it has
    // no files to give.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty()) << "it never wrote a file";
    table.StartNext();
    // Still only the text from when it was added, so neither the removal nor the clock passing the
    // row wrote a status.
    EXPECT_EQ(list.History(2), (std::vector<std::string>{"排队中"}));
    EXPECT_EQ(table.running(), 0);

    StartAndWait(3, "已完成（耗时 1s）");
    EXPECT_EQ(table.FinishedRows(), (std::vector<int>{3}));
    const auto finished = table.RemoveTask(3);
    ASSERT_TRUE(finished.has_value());
    // A finished row also gives up its output file, which comes last in the list.
    EXPECT_EQ(finished->back(), "/save/作品/第done话.mp4");
    EXPECT_TRUE(table.KeptRows().empty());
    EXPECT_TRUE(table.FinishedRows().empty());

    // A CID that is not a plain number names no file at all.
    ASSERT_TRUE(table.AddTask(Request("../../../../some/dir/name")));
    StartWaiting();
    const auto hostile = table.RemoveTask(4);
    ASSERT_TRUE(hostile.has_value());
    // The worker had set a folder, so the empty list comes from the CID and not from a missing
    // folder.
    EXPECT_TRUE(hostile->empty());
}

TEST_F(TaskTableKeepTest, RequeueTakesTheOldRowsPlaceInItsFolder) {
    for (const char* cid : {"fail", "done", "wait"}) ASSERT_TRUE(table.AddTask(Request(cid)));
    StartAndWait(1, "视频流下载失败");
    StartAndWait(2, "已完成（耗时 1s）");

    EXPECT_EQ(table.Requeue(2), AddResult::Duplicate) << "a finished row is not queued again";
    EXPECT_EQ(table.Requeue(3), AddResult::Duplicate) << "a waiting row is not queued again";
    // A failed row may be queued again. Its new place is row 4, after the three that were added,
    // and row 1 goes away.
    ASSERT_EQ(table.Requeue(1), AddResult::Added);
    EXPECT_FALSE(table.Row(1).has_value());
    EXPECT_TRUE(list.Removed(1));
    const Task again = *table.Row(4);
    EXPECT_EQ(again.cid, "fail");
    EXPECT_EQ(again.folder, "/save/作品");
    EXPECT_EQ(again.state.phase, TaskPhase::Queued);
    // The new row is itself waiting now, so the same rule that refused row 3 refuses it.
    EXPECT_EQ(table.Requeue(4), AddResult::Duplicate);
}

// A table with its logger, and the path of its queue file.
class TaskQueueKeeperTest : public ::testing::Test {
  protected:
    TaskQueueKeeperTest() { logger.SetSink(&log); }

    test::TempDir dir;
    // Members are built in the order they are declared: this path and the save folder need `dir`,
    // and the logger needs `clock`.
    const std::string path = dir / "taskQueue.json";
    const std::string save = dir / "save";
    SystemClock clock;
    Logger logger{clock};
    test::LogLines log;
    BackgroundThreads threads;
    RecordingTaskList list;
    RecordingTimer timer;
};

TEST_F(TaskQueueKeeperTest, TheFileFollowsTheTableAndFillsTheNextOne) {
    // The waiting row is written before the stopped one on purpose: restoring puts ended rows
    // first, so CID "2" becomes row 1 and CID "1" row 2.
    ASSERT_TRUE(SaveQueueFile(path, {{Request("1"), TaskState::Of(TaskPhase::Queued)},
                                     {Request("2"), TaskState::Of(TaskPhase::Stopped)}}));
    {
        TaskTable table{list, timer, threads, &logger};
        TaskQueueKeeper keeper(table, path, logger, threads);
        keeper.Start(save);
        EXPECT_TRUE(log.Has("INFO] 已恢复上次的任务队列（2 个任务）"));
        ASSERT_EQ(table.count(), 2);
        EXPECT_EQ(table.Row(1)->cid, "2");
        EXPECT_EQ(table.Row(2)->cid, "1");

        // Each change reaches the file without anything else happening.
        ASSERT_TRUE(table.AddTask(Request("3")));
        // Cancels CID "1", which was still waiting. The file should then hold "2", "1", "3" with
        // the middle one cancelled.
        table.StopTask(2);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The file is polled because it is written on another thread. The size is tested first, so
        // that rows[1] is not read from a shorter list.
        while (LoadQueueFile(path).rows.size() != 3 ||
               LoadQueueFile(path).rows[1].state.phase != TaskPhase::Cancelled) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << test::ReadFile(path);
            std::this_thread::sleep_for(10ms);
        }
        // Made just before the scope ends, and the keeper, declared after the table, goes first.
        // Its last write must still contain this change.
        table.RemoveTask(1);
    }
    // What changed last is written when the keeper goes.
    const std::vector<KeptTask> rows = LoadQueueFile(path).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].request.cid, "1");
    EXPECT_EQ(rows[1].request.cid, "3");
}

TEST_F(TaskQueueKeeperTest, RowsWhoseFilesWouldLieOutsideTheSaveFolderAreDroppedAndSaid) {
    std::filesystem::create_directories(save + "/作品");
    std::filesystem::create_directories(dir / "elsewhere");
    // By its path the link lies inside the save folder; only following it shows that it leads
    // elsewhere.
    std::filesystem::create_directory_symlink(dir / "elsewhere", save + "/link");
    auto row = [](const std::string& title, TaskRequest request) {
        request.episodeTitle = title;
        return KeptTask{std::move(request), TaskState::Of(TaskPhase::Stopped)};
    };
    TaskRequest inside = Request("7");
    inside.folder = save + "/作品";
    TaskRequest relative = Request("8");
    // The text begins with the save folder, so comparing prefixes would let it through; the ".."
    // has to be resolved first.
    relative.folder = save + "/../elsewhere";
    TaskRequest absolute = Request("9");
    absolute.folder = dir / "elsewhere";
    TaskRequest linked = Request("10");
    linked.folder = save + "/link";
    TaskRequest extras = Request("11");
    // The main folder is left unset here, so it is the extras' own folder that gets the row
    // dropped.
    extras.extras.folder = "../../elsewhere";
    TaskRequest badAvid = Request("12");
    // An ID with a space in it is refused like a bad folder and reported with the same message.
    badAvid.avid = "1 2";
    std::vector<KeptTask> rows{row("里面", inside),
                               row("相对", relative),
                               row("绝对", absolute),
                               row("链接", linked),
                               row("附加", extras),
                               row("编号", badAvid),
                               row("路径", Request("../../../../some/dir/name"))};
    // More waiting rows than the table holds: the rest is counted as not restored.
    for (int i = 0; i < kTaskCapacity + 2; ++i)
        rows.push_back({Request(std::to_string(100 + i)), TaskState::Of(TaskPhase::Queued)});
    ASSERT_TRUE(SaveQueueFile(path, rows));

    TaskTable table{list, timer, threads, &logger};
    TaskQueueKeeper keeper(table, path, logger, threads);
    keeper.Start(save);
    // One stopped row and a full hundred waiting ones: a row that has ended takes no room from
    // those that wait.
    ASSERT_EQ(table.count(), 1 + kTaskCapacity);
    EXPECT_EQ(table.Row(1)->episodeTitle, "里面");
    for (const char* title : {"相对", "绝对", "链接", "附加", "编号", "路径"}) {
        EXPECT_TRUE(
            log.Has(std::string("WARN] 任务“") + title + "”的文件不在保存目录中，已从队列中移除"))
            << title;
    }
    // The file holds 7 + 102 = 109 rows. Six are dropped for their paths or IDs and two waiting
    // ones find no room, which makes 8 not restored and 101 restored.
    EXPECT_TRUE(log.Has("WARN] 已恢复上次的任务队列（101 个任务，8 个未恢复）"));
}

TEST_F(TaskQueueKeeperTest, ABrokenFileIsSetAsideAndSaid) {
    // Valid JSON up to the point where it breaks off, as if a write had been cut short.
    test::WriteFile(path, "{\"format\":1,\"tasks\":[");
    TaskTable table{list, timer, threads, &logger};
    TaskQueueKeeper keeper(table, path, logger, threads);
    keeper.Start(save);
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(log.Has("WARN] 任务队列文件无法读取，已另存为 " + path + ".broken")) << path;
    // The text set aside must be exactly what was in the file.
    EXPECT_EQ(test::ReadFile(path + ".broken"), "{\"format\":1,\"tasks\":[");
}

// Said once, and the table's rows never replace what is there.
TEST_F(TaskQueueKeeperTest, ARefusedFileIsSaidAndNeverWritten) {
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        // A new folder for each kind gives each its own path, so a log line from an earlier round
        // cannot satisfy this one's check.
        test::TempDir here;
        const std::string kept = here / "taskQueue.json";
        test::MakeRefused(kept, kind, kMaxQueueFileBytes);
        {
            TaskTable table{list, timer, threads, &logger};
            TaskQueueKeeper keeper(table, kept, logger, threads);
            keeper.Start(save);
            EXPECT_TRUE(
                log.Has("WARN] 任务队列文件 " + kept + " 不是普通文件或过大，未读取也不会改写"));
            // Gives the keeper something to save; otherwise an untouched file would prove nothing.
            ASSERT_TRUE(table.AddTask(Request("c")));
            keeper.Flush();
        }
        // Checked after the scope has ended, so the write a keeper makes when it goes is covered
        // as well as the flush.
        EXPECT_TRUE(test::StillRefusedAsMade(kept, kind, kMaxQueueFileBytes));
    }
}

}  // namespace
}  // namespace ferrodot
