/*
 * Drives the clock that starts queued downloads and ends or restarts the program when the work is
 * done. Tests call Tick themselves instead of waiting for a timer, and workers stop at a gate
 * until a test opens it, so the number of running rows is known at each step. Shutdown, exit,
 * pause and launch are replaced by functions that record the call, which lets a test look at the
 * state after an "exit". Table, preferences, rate pause and auto-task run are shared by the clock
 * and the test. The clock is built at its first use, so whatever it takes over at construction
 * must be set before that.
 */
#include "download/queue_clock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/preferences.h"
#include "app/run_slot.h"
#include "app/settings_store.h"
#include "download/queue_pause.h"
#include "download/task_table.h"
#include "os/process.h"
#include "support/fixed_clock.h"
#include "support/log_lines.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "task_table_fakes.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// Workers that begin and then wait until the test lets their row finish.
class HeldWorkers {
  public:
    // The body keeps a pointer to this object, which must therefore outlive the workers. The
    // gate's lock is released before the wait begins; holding it would block the test when it
    // tries to open a gate.
    TaskTable::WorkerBody Body() {
        return [this](WorkerLink link) {
            link.Begin(std::chrono::system_clock::now());
            Gate(link.row()).Wait();
            link.Finish(TaskState::Finished(0));
        };
    }
    // Worker and test may ask for a row's gate in either order, and whoever comes first creates
    // it. The map holds pointers, so a returned reference stays valid when further rows are added.
    test::Gate& Gate(int row) {
        std::lock_guard lock(mutex_);
        auto& gate = gates_[row];
        if (!gate) {
            gate = std::make_unique<test::Gate>();
            // A worker that arrives after ReleaseAll gets an open gate, or it would wait forever.
            if (releaseAll_) gate->Open();
        }
        return *gate;
    }
    // Opening the gates and setting the flag under one lock leaves no moment in which a new gate
    // could miss both.
    void ReleaseAll() {
        std::lock_guard lock(mutex_);
        for (auto& [row, gate] : gates_) gate->Open();
        releaseAll_ = true;
    }

  private:
    std::mutex mutex_;
    std::map<int, std::unique_ptr<test::Gate>> gates_;
    bool releaseAll_ = false;
};

// What the clock did to the program. An exit code of -1 means that exit was not called, as the
// clock itself passes 0. The vectors are plain, so a test that uses StopAll reads them after
// WaitForExtraTick.
struct Ending {
    std::atomic<int> shutdowns{0};
    std::atomic<int> exitCode{-1};
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::string> launched;  // program, then each argument
};

class QueueClockTest : public ::testing::Test {
  protected:
    // One task at a time is the starting point; tests that need more raise it.
    QueueClockTest() : logger(clock) {
        logger.SetSink(&log);
        table.SetWorkerBody(workers.Body());
        preferences.SetConcurrentTasks("1");
    }
    // Runs before the members are destroyed. Held workers must be let go first, because the table
    // joins them and would otherwise never finish. The clock goes next, while the objects it
    // refers to still exist.
    ~QueueClockTest() override {
        workers.ReleaseAll();
        queueClock.reset();
    }

    // Gathers the real table and preferences with the recording functions. The rate pause is
    // passed by address, so a pause begun by the test holds for the clock too.
    QueueClockParts Parts() {
        return {table,
                timer,
                Services{logger, dialogs, preferences, threads, clock},
                [this] { ++ending.shutdowns; },
                [this](int code) { ending.exitCode = code; },
                [this](std::chrono::milliseconds pause) { ending.pauses.push_back(pause); },
                [this](const std::string& program, const std::vector<std::string>& args) {
                    // Assigning and then appending means that a later launch replaces an earlier
                    // one.
                    ending.launched = {program};
                    ending.launched.insert(ending.launched.end(), args.begin(), args.end());
                    if (launchForReal) LaunchProgram(program, args);
                },
                programFolder,
                "ferrodot",
                &pause};
    }
    // Binds the auto-task run and takes the program folder at the first call. Replacing either
    // afterwards would leave the clock with the old one, so tests set them up first.
    QueueClock& Clock() {
        if (!queueClock) queueClock = std::make_unique<QueueClock>(Parts(), *autoTaskRun);
        return *queueClock;
    }
    // Rows are numbered from 1 and the number doubles as the cid, which keeps the tasks distinct.
    void Add(int n) {
        for (int i = 0; i < n; ++i) {
            const int row = table.count() + 1;
            table.AddTask({.videoUrl = "http://v",
                           .audioUrl = "http://a",
                           .episodeTitle = "ep",
                           .title = "t",
                           .cid = std::to_string(row)});
        }
    }
    // The row must be running already, or its status would never come. Waiting for that status
    // makes sure the worker is done before the test ticks again. A failed ASSERT leaves this
    // helper but not the test that called it.
    void Finish(int row) {
        workers.Gate(row).Open();
        ASSERT_TRUE(list.WaitForStatus(row, "已完成（耗时 0s）"));
    }
    void SetAllowed(const std::string& text) { preferences.SetConcurrentTasks(text); }
    void SetAutoExit(bool on) { preferences.SetAutoExit(on); }
    // An auto-task run that has started and, unless held, ended.
    void RunAutoTask(bool keepRunning) {
        (void)autoTaskRun->StartIfIdle([keepRunning](std::stop_token token) {
            while (keepRunning && !token.stop_requested()) std::this_thread::sleep_for(1ms);
        });
        // Waiting here means that the next Tick meets a run that has ended, not one about to.
        if (!keepRunning) autoTaskRun->Wait();
    }

    SystemClock clock;
    // Moved by hand, so a pause of a minute passes at once.
    test::SteppedClock pauseClock;
    QueuePause pause{pauseClock};
    Logger logger;
    test::LogLines log;
    test::RecordingDialogs dialogs;
    SettingsStore settings;
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    test::RecordingTimer timer;
    test::RecordingTaskList list;
    HeldWorkers workers;  // outlives the table, which joins the workers
    BackgroundThreads threads;
    // Members are destroyed in reverse order, so the table goes while its workers, threads, list
    // and timer are still there.
    TaskTable table{list, timer, threads};
    // Held by pointer so that a test can put a run of another kind in its place.
    std::unique_ptr<RunSlot> autoTaskRun = std::make_unique<RunSlot>(threads);
    Ending ending;
    std::string programFolder = "/opt/ferrodot";
    bool launchForReal = false;
    std::unique_ptr<QueueClock> queueClock;
};

// Two tasks are allowed and one runs, so the pause alone holds back the second row. The shorter
// second pause is refused and does not change the first: nothing starts at 59 seconds, and at
// exactly 60 the row does.
TEST_F(QueueClockTest, NothingStartsWhileTheSiteLimitsTheAccessRate) {
    SetAllowed("2");
    Add(3);
    Clock().Tick();
    EXPECT_EQ(table.running(), 1);
    EXPECT_TRUE(pause.Begin(60s));
    EXPECT_FALSE(pause.Begin(30s)) << "told once";
    Clock().Tick();
    Clock().FillFreeSlots();
    // nextToStart counts the rows already started or passed over, so 1 means that row 2 is still
    // waiting.
    EXPECT_EQ(table.nextToStart(), 1);
    pauseClock.Advance(59s);
    Clock().Tick();
    EXPECT_EQ(table.nextToStart(), 1);
    pauseClock.Advance(1s);
    Clock().Tick();
    EXPECT_EQ(table.nextToStart(), 2);
    EXPECT_EQ(ending.shutdowns, 0);
}

// A Tick starts at most one row even when two slots are free, so two ticks are needed to reach the
// limit.
TEST_F(QueueClockTest, TwoAllowedStartOnePerTickAndTheThirdWhenOneEnds) {
    SetAllowed("2");
    Add(5);
    Clock().Tick();
    EXPECT_EQ(table.running(), 1);
    Clock().Tick();
    EXPECT_EQ(table.running(), 2);
    Clock().Tick();
    EXPECT_EQ(table.nextToStart(), 2) << "two run already";
    Finish(1);
    Clock().Tick();
    EXPECT_EQ(table.nextToStart(), 3);
    // Row 3 has taken the slot of row 1 while row 2 still runs.
    EXPECT_EQ(table.running(), 2);
    EXPECT_EQ(ending.shutdowns, 0);
}

// The timer's requests to tick soon are served by a thread of their own, as the UI thread serves
// them in the program; the regular ticks never come.
TEST_F(QueueClockTest, FreedSlotStartsTheNextRowAtTheEventNotAtTheNextTick) {
    // Builds the clock on this thread before the loop starts, as two threads must not both find it
    // missing and create it.
    Clock();
    // The jthread stops and joins at the end of the test body, before the fixture takes the clock
    // apart.
    std::jthread loop([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The wait is kept short so that the loop notices a stop request even when no tick is
            // asked for.
            if (timer.TakeTickSoon(20ms)) Clock().Tick();
        }
    });
    auto started = [&](int row) {
        return list.WaitFor(
            row, [](const std::string& s) { return s == "下载中"; }, 10s);
    };
    Add(4);
    ASSERT_TRUE(started(1)) << "an added row starts while a slot is free";
    EXPECT_EQ(table.nextToStart(), 1) << "one allowed";
    Finish(1);
    ASSERT_TRUE(started(2)) << "a finished row frees its slot";
    // The worker of row 2 is still held at its gate, so the slot is freed by the stop itself and
    // not by the worker's end.
    table.StopTask(2);
    ASSERT_TRUE(started(3)) << "so does a stopped one";
    EXPECT_EQ(table.running(), 1);
    EXPECT_EQ(list.Status(4), "排队中");
}

// FillFreeSlots goes on until the slots are used up, where Tick handles a single row. Row 1
// already runs, so rows 2, 4 and 5 take the three new slots and row 3 is passed, which brings
// nextToStart to 5.
TEST_F(QueueClockTest, RaisingTheAllowedNumberFillsEveryFreeSlotAtOnce) {
    Add(5);
    Clock().Tick();
    ASSERT_EQ(table.running(), 1);
    table.StopTask(3);  // a cancelled row is passed over on the way
    SetAllowed("4");
    Clock().FillFreeSlots();
    EXPECT_EQ(table.running(), 4);
    EXPECT_EQ(table.nextToStart(), 5);
    EXPECT_EQ(list.Status(3), "任务队列异常");
    SetAllowed("1");
    Clock().FillFreeSlots();  // lowering stops nothing
    EXPECT_EQ(table.running(), 4);
}

// Text without a positive number in front allows no task at all, and the row stays in the queue.
TEST_F(QueueClockTest, AllowedTextThatIsNoNumberStartsNothing) {
    Add(1);
    for (const char* text : {"0", "abc", "", "-2"}) {
        SetAllowed(text);
        Clock().Tick();
        EXPECT_EQ(table.nextToStart(), 0) << text;
    }
    // Digits in front are enough: "3a" lets the row start.
    SetAllowed("3a");
    Clock().Tick();
    EXPECT_EQ(table.nextToStart(), 1);
}

// Passing over a cancelled row uses up the whole Tick, so row 2 starts with the next one.
TEST_F(QueueClockTest, CancelledRowIsPassedWithoutStartingAnything) {
    Add(2);
    table.StopTask(1);
    Clock().Tick();
    EXPECT_EQ(list.Status(1), "任务队列异常");
    EXPECT_EQ(table.running(), 0);
    Clock().Tick();
    EXPECT_EQ(table.running(), 1);
}

// Goes through the conditions one at a time: the box must be ticked, a run must have ended, and no
// row may be waiting or running. An ordinary exit pauses for three seconds and launches nothing,
// which sets it apart from a restart.
TEST_F(QueueClockTest, AutoExitOnlyAfterAFinishedRunAndAnEmptyQueue) {
    // Box not ticked: never exits.
    RunAutoTask(false);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, -1);

    // Ticked, but one row waits because nothing may run.
    SetAutoExit(true);
    SetAllowed("0");
    Add(1);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, -1);

    // Ticked, the row runs.
    SetAllowed("1");
    Clock().Tick();
    EXPECT_EQ(table.running(), 1);
    EXPECT_EQ(ending.exitCode, -1);

    Finish(1);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.shutdowns, 1);
    EXPECT_EQ(ending.pauses, std::vector<std::chrono::milliseconds>{3000ms});
    EXPECT_TRUE(log.Has("INFO] 自动任务已完成，程序将自动退出"));
    // The interval set last; 0 ms means that the timer has been switched off.
    EXPECT_EQ(timer.Last(), 0ms);
    EXPECT_TRUE(ending.launched.empty());
    Clock().Tick();
    EXPECT_EQ(ending.shutdowns, 1) << "the program ends once";
}

// A session in which no run was started does not count as finished, or the program would exit
// right after opening.
TEST_F(QueueClockTest, AutoExitWaitsForARunningAutoTaskRun) {
    SetAutoExit(true);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, -1) << "no run since start";
    RunAutoTask(true);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, -1);
    autoTaskRun->Stop();
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, 0);
}

// A run that queues its last task and ends just as the clock looks at it.
class RunEndingWithATask final : public RunSlot {
  public:
    // Claims to be over but adds a task from inside Ended, the narrowest moment in which a run can
    // still fill the queue.
    RunEndingWithATask(BackgroundThreads& threads, TaskTable& table)
        : RunSlot(threads), table_(table) {}
    bool IsRunning() const override { return false; }
    bool Ended() const override {
        // The exchange lets the first call alone add the task, however often the clock asks.
        if (!queued_.exchange(true))
            table_.AddTask({.videoUrl = "http://v",
                            .audioUrl = "http://a",
                            .episodeTitle = "ep",
                            .title = "t",
                            .cid = "last",
                            .origin = TaskOrigin::AutoTask});
        return true;
    }
    void Stop() override {}

  private:
    TaskTable& table_;
    // Mutable because Ended is const in the base class but has to remember that it has queued its
    // task.
    mutable std::atomic<bool> queued_{false};
};

// The clock must ask whether the run has ended before it looks at the queue. In the other order it
// would see an empty queue, then an ended run, and exit with the last task waiting. The same Tick
// also starts that task.
TEST_F(QueueClockTest, AutoExitSeesTheTaskARunQueuedAsItEnded) {
    SetAutoExit(true);
    autoTaskRun = std::make_unique<RunEndingWithATask>(threads, table);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, -1);
    EXPECT_EQ(table.running(), 1);
    Finish(1);
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, 0);
}

// Each Tick passes one cancelled row, so after kTaskCapacity - 1 ticks one is left and nothing may
// happen yet. The next Tick passes it and restarts.
TEST_F(QueueClockTest, FullTableRestartsAfterTheLastCancelledRowIsPassed) {
    SetAutoExit(true);
    RunAutoTask(false);
    Add(kTaskCapacity);
    for (int row = 1; row <= kTaskCapacity; ++row) table.StopTask(row);
    for (int tick = 1; tick < kTaskCapacity; ++tick) Clock().Tick();
    EXPECT_EQ(ending.shutdowns, 0);
    Clock().Tick();
    EXPECT_TRUE(log.Has("INFO] 任务队列已满且所有任务完成，程序将自动重启"));
    EXPECT_EQ(ending.shutdowns, 1);
    EXPECT_EQ(ending.exitCode, 0);
    // The first entry is the path to run and the second the program's own name. "-e" is there
    // because auto-exit is on; without it, "-a" stands alone.
    EXPECT_EQ(ending.launched,
              (std::vector<std::string>{"/opt/ferrodot/ferrodot", "ferrodot", "-a", "-e"}));
}

// Both endings apply at once and the restart has to win, since a run cut short by a full table
// still has work to do.
TEST_F(QueueClockTest, AFullTableRestartsEvenWhenTheAutoExitAlsoHolds) {
    SetAutoExit(true);
    RunAutoTask(false);  // the run ended because the table was full
    Add(kTaskCapacity);
    for (int row = 1; row <= kTaskCapacity; ++row) table.StopTask(row);
    // Passes all cancelled rows in one go, so a single Tick reaches the decision.
    table.SkipWaitingRows();
    Clock().Tick();
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.shutdowns, 1);
    EXPECT_TRUE(log.Has("INFO] 任务队列已满且所有任务完成，程序将自动重启"));
    EXPECT_FALSE(log.Has("INFO] 自动任务已完成，程序将自动退出"));
    EXPECT_EQ(ending.launched,
              (std::vector<std::string>{"/opt/ferrodot/ferrodot", "ferrodot", "-a", "-e"}));
}

// A question that times out counts as a refusal, just like Cancel: the running row goes on and the
// waiting one stays queued.
TEST_F(QueueClockTest, StopAllAnsweredWithAnythingButOkChangesNothing) {
    Add(2);
    Clock().Tick();
    for (DialogAnswer answer : {DialogAnswer::Cancel, DialogAnswer::TimedOut}) {
        dialogs.QueueAnswer(answer);
        Clock().StopAll();
    }
    EXPECT_EQ(table.running(), 1);
    EXPECT_EQ(list.Status(2), "排队中");
    const auto boxes = dialogs.Records();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "确认要终止所有任务吗？");
    EXPECT_EQ(boxes[0].buttons, DialogButtons::OkCancel);
    EXPECT_EQ(boxes[0].timeout, 5000ms);
}

// The running row and the waiting ones get different final texts. running() is 0 although the
// worker of row 1 is still held at its gate, so stopped rows no longer count even before their
// worker has ended.
TEST_F(QueueClockTest, StopAllStopsTheRunTheClockAndEveryTask) {
    RunAutoTask(true);
    Add(3);
    Clock().Tick();
    dialogs.QueueAnswer(DialogAnswer::Ok);
    Clock().StopAll();
    // StopAll leaves one more tick to follow, so the state is read after that has passed.
    Clock().WaitForExtraTick();
    EXPECT_FALSE(autoTaskRun->IsRunning());
    EXPECT_TRUE(log.Has("INFO] 自动任务结束"));
    EXPECT_EQ(list.Status(1), "已终止");
    EXPECT_EQ(list.Status(2), "已取消排队");
    EXPECT_EQ(list.Status(3), "已取消排队");
    EXPECT_EQ(table.running(), 0);
    EXPECT_EQ(table.nextToStart(), 3);
    EXPECT_EQ(timer.Last(), 0ms);
    EXPECT_EQ(dialogs.Last().text, "已终止所有任务");
    EXPECT_EQ(dialogs.Last().caption, "提示");

    // Rows added later start; the cancelled ones never do.
    Add(1);
    // Adding a row sets the timer going again after StopAll had switched it off.
    EXPECT_EQ(timer.Last(), 750ms);
    Clock().Tick();
    EXPECT_EQ(table.nextToStart(), 4);
    EXPECT_EQ(list.Status(2), "已取消排队");
}

// A restart passes "-a", which would begin an auto-task run that the user never asked for. A full
// table therefore needs a run in this session before it restarts the program, even with auto-exit
// on and after StopAll.
TEST_F(QueueClockTest, AFullTableOfASessionStartedByHandNeverTurnsIntoAnAutoTaskRun) {
    SetAutoExit(true);
    Add(kTaskCapacity);
    for (int row = 1; row <= kTaskCapacity; ++row) table.StopTask(row);
    table.SkipWaitingRows();
    Clock().Tick();
    dialogs.QueueAnswer(DialogAnswer::Ok);
    Clock().StopAll();
    Clock().WaitForExtraTick();
    EXPECT_EQ(ending.shutdowns, 0);
    EXPECT_EQ(ending.exitCode, -1);
    EXPECT_TRUE(ending.launched.empty());
    EXPECT_FALSE(log.Has("INFO] 任务队列已满且所有任务完成，程序将自动重启"));
}

// StopAll switches the timer off, so no regular tick would notice the full table any more; the
// extra tick does.
TEST_F(QueueClockTest, StopAllOnAFullTableRestartsThroughTheExtraTick) {
    RunAutoTask(false);
    Add(kTaskCapacity);
    Clock().Tick();
    dialogs.QueueAnswer(DialogAnswer::Ok);
    Clock().StopAll();
    Clock().WaitForExtraTick();
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.launched,
              (std::vector<std::string>{"/opt/ferrodot/ferrodot", "ferrodot", "-a"}));
}

// Having nothing to stop is no special case: the message still appears and the timer is switched
// off, but the program stays open.
TEST_F(QueueClockTest, StopAllWithAnEmptyTableStillTellsAndTicks) {
    dialogs.QueueAnswer(DialogAnswer::Ok);
    Clock().StopAll();
    Clock().WaitForExtraTick();
    EXPECT_EQ(dialogs.Last().text, "已终止所有任务");
    EXPECT_EQ(timer.Last(), 0ms);
    EXPECT_EQ(ending.exitCode, -1);
}

TEST_F(QueueClockTest, RestartStartsTheProgramAgainFromItsFolder) {
    // A stand-in for the program that notes how it was started.
    test::TempDir folder;
    const std::string program = folder / "ferrodot";
    // The script writes its own path and its arguments into a file beside itself, which shows both
    // what was started and how.
    test::WriteFile(program, "#!/bin/sh\necho \"$0 $*\" > \"$(dirname \"$0\")/started\"\n");
    ::chmod(program.c_str(), 0755);
    // Set before the first use of the clock, which takes the folder over when it is built.
    programFolder = folder.path();
    launchForReal = true;
    SetAutoExit(true);
    RunAutoTask(false);
    Add(kTaskCapacity);
    for (int row = 1; row <= kTaskCapacity; ++row) table.StopTask(row);
    table.SkipWaitingRows();
    Clock().Tick();
    std::string started;
    // Waits up to 5 seconds, 500 times 10 ms, for text and not just for the file, as the shell
    // creates it empty before echo writes to it.
    for (int i = 0; i < 500 && started.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        started = test::ReadFile(folder / "started");
    }
    // For a script the system passes the path it was started by, so "$0" is the full path even
    // though the launch gives "ferrodot" as the program's own name.
    EXPECT_EQ(started, program + " -a -e\n");
    EXPECT_EQ(ending.exitCode, 0);
}

}  // namespace
}  // namespace ferrodot
