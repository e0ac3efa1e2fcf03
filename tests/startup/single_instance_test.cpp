/*
 * Checks that one copy runs per folder and that a later start passes its request to the running
 * one and ends. Some tests put several guards on one path in a single thread and watch the first
 * guard's signals. The others run real processes and compare PIDs with the lock file. In both
 * kinds the first copy must hold the lock before the next one starts, and requests are announced
 * only after SetReady.
 */
#include "startup/single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/text_encoding.h"
#include "program_process.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using test::ProgramProcessTest;

TEST(SingleInstanceTest, SecondGuardAsksTheFirstToComeForward) {
    test::TempDir folder;
    const QString path = QString::fromStdString(folder.path());
    // Held by pointer so that the test can destroy it midway and see the name become free.
    auto first = std::make_unique<SingleInstanceGuard>(path, "Ferrodot");
    ASSERT_TRUE(first->Acquire());
    first->SetReady();
    QSignalSpy raised(first.get(), &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(path, "Ferrodot");
    EXPECT_FALSE(second.Acquire());
    // wait runs the event loop, which the first guard needs to take the request, as both guards
    // live on this thread.
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);

    // Once the first is gone the name is free again.
    first.reset();
    SingleInstanceGuard third(path, "Ferrodot");
    EXPECT_TRUE(third.Acquire());
}

TEST_F(ProgramProcessTest, SecondStartEndsWithZeroWhileTheFirstRunsOn) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == first->processId(); }));
    // The lock and this entry are both awaited, so the second start meets a copy that has already
    // created the two.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(root / "program/Ferrodot"); }));

    QProcess* second = Start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(LockOwner(), first->processId());
    // The second start stopped before its log file.
    int logFiles = 0;
    // The first copy's log is the one expected file; a second start that got as far as logging
    // could add another.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(root / "program/logs"))
        ++logFiles;
    EXPECT_EQ(logFiles, 1);
}

TEST(SingleInstanceTest, RequestsWaitUntilStartUpIsDone) {
    test::TempDir folder;
    const QString path = QString::fromStdString(folder.path());
    SingleInstanceGuard first(path, "Ferrodot");
    ASSERT_TRUE(first.Acquire());
    QSignalSpy raised(&first, &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(path, "Ferrodot");
    EXPECT_FALSE(second.Acquire());
    // This wait is meant to time out, so it costs a full second. The request stays pending
    // meanwhile and is announced after SetReady.
    EXPECT_FALSE(raised.wait(1000));  // start-up still runs: nothing to bring forward yet

    first.SetReady();
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);
}

// A later start hands on -a, and with it whether -e was given; a start without -a asks only
// for the window, and requests made during start-up are all answered once it is done.
TEST(SingleInstanceTest, ALaterStartHandsOnItsAutoTaskSwitches) {
    test::TempDir folder;
    const QString path = QString::fromStdString(folder.path());
    SingleInstanceGuard first(path, "Ferrodot");
    ASSERT_TRUE(first.Acquire());
    QSignalSpy raised(&first, &SingleInstanceGuard::activationRequested);
    QSignalSpy runs(&first, &SingleInstanceGuard::autoTaskRunRequested);

    // Three of the five starts carry the auto task switch, which gives three runs. Two of those,
    // the first and the last, also ask for the exit, in either order and spelling. The start with
    // only -e and the one without arguments ask just for the window.
    const std::vector<std::vector<std::string>> starts{
        {"-a", "-e"}, {"--autoTask"}, {"-e"}, {}, {"--autoExit", "--autoTask"}};
    for (const auto& arguments : starts) {
        // Each later guard is destroyed at the end of its round, before SetReady, so a request has
        // to outlast its sender.
        SingleInstanceGuard later(path, "Ferrodot");
        EXPECT_FALSE(later.Acquire(arguments));
    }
    EXPECT_FALSE(runs.wait(500));  // start-up still runs
    first.SetReady();
    ASSERT_TRUE(runs.wait(5000));
    // One wait may bring several signals, so the count is checked before waiting again. The loop
    // ends at three runs or after five seconds without a new one.
    while (runs.count() < 3 && runs.wait(5000)) {
    }
    ASSERT_EQ(runs.count(), 3);
    int exitsAsked = 0;
    // The signal's first argument says whether that start also asked for the exit.
    for (const QList<QVariant>& run : runs) exitsAsked += run.at(0).toBool() ? 1 : 0;
    EXPECT_EQ(exitsAsked, 2);
    EXPECT_EQ(raised.count(), 1) << "the window is brought forward once";
}

TEST(SingleInstanceTest, DeepFolderStillGetsASocket) {
    test::TempDir root;
    // The two names and their slashes add 122 characters to the root path. Linux allows 108 bytes
    // for a Unix socket address, so a socket path directly under this folder would not fit.
    const std::string deep = root.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    const QString path = QString::fromStdString(deep);
    SingleInstanceGuard first(path, "Ferrodot");
    ASSERT_TRUE(first.Acquire());
    first.SetReady();
    QSignalSpy raised(&first, &SingleInstanceGuard::activationRequested);
    SingleInstanceGuard second(path, "Ferrodot");
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(raised.wait(5000));
}

// The scheduled process gets neither XDG_RUNTIME_DIR nor HOME, so it has to find the first copy
// without them. The program folder is what the two still share.
TEST_F(ProgramProcessTest, StartWithoutEnvironmentFindsTheRunningInstance) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == first->processId(); }));

    QProcess* scheduled = StartWithoutEnvironment();
    ASSERT_TRUE(scheduled->waitForFinished(30000));
    EXPECT_EQ(scheduled->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(scheduled->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(LockOwner(), first->processId());
}

// The scheduled "-a -e" while the user has the window open: the second process still ends at
// once, and the open window runs the auto tasks, says so in its log and stays open.
TEST_F(ProgramProcessTest, AScheduledStartRunsTheAutoTasksInTheOpenWindow) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == first->processId(); }));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(root / "program/Ferrodot"); }));

    QProcess* scheduled = StartWithoutEnvironment();
    ASSERT_TRUE(scheduled->waitForFinished(30000));
    EXPECT_EQ(scheduled->exitCode(), 0);

    // Reads every file in the log folder anew on each call, so the test need not know the log's
    // name. The text is converted to UTF-8 to match the literals below.
    auto log = [&] {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(root / "program/logs"))
            text += LocalToUtf8(test::ReadFile(entry.path().string()));
        return text;
    };
    const std::vector<std::string> lines{
        "另一次启动要求执行自动任务，在此窗口中执行", "开始运行自动任务...", "自动任务结束",
        "此窗口不是由该次启动打开的，完成后不会自动退出（-e 未采用）"};
    // The lines appear while the tasks run, after the second process has ended, hence the polling.
    // All four must be present; their order is not checked.
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = log();
        return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return text.find(line) != std::string::npos;
        });
    })) << log();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(LockOwner(), first->processId());
}

TEST_F(ProgramProcessTest, CrashedInstanceDoesNotBlockTheNextStart) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == first->processId(); }));
    // A killed process cannot clean up, so its lock file stays behind with the old PID.
    first->kill();
    // Also reaps the child. Until then its PID still exists, and the next start could take the
    // lock for a held one.
    ASSERT_TRUE(first->waitForFinished(10000));

    QProcess* next = Start();
    ASSERT_TRUE(next->waitForStarted(10000));
    // Compared with the new PID, so the old one left in the file does not count as success.
    EXPECT_TRUE(WaitFor([&] { return LockOwner() == next->processId(); }));
    EXPECT_EQ(next->state(), QProcess::Running);
}

}  // namespace
}  // namespace ferrodot
