/*
 * Tests the single-instance guard at two levels. The first test uses several guards in one process
 * on a shared folder and watches the activation signal. The others start the real program as child
 * processes with their own runtime folder and home, then follow the lock file and process states
 * from outside. Since start-up takes an unknown time, they poll for a condition instead of
 * sleeping for a fixed period.
 */
#include "ui/single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

TEST(SingleInstanceTest, SecondGuardAsksTheFirstToComeForward) {
    test::TempDir folder;
    const QString path = QString::fromStdString(folder.path());
    auto first = std::make_unique<SingleInstanceGuard>(path, "Ferrodot");
    ASSERT_TRUE(first->Acquire());
    // The spy has to be connected before the second guard asks, or the signal could be missed.
    QSignalSpy raised(first.get(), &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(path, "Ferrodot");
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);

    // Once the first is gone the name is free again.
    first.reset();
    SingleInstanceGuard third(path, "Ferrodot");
    EXPECT_TRUE(third.Acquire());
}

// The real program, copied into a folder of its own (its program folder) with a private
// session folder and home.
class TwoProcessesTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* binaryDir = std::getenv("FERRODOT_TEST_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr);
        const std::filesystem::path program = std::filesystem::path(binaryDir) / "src/ferrodot";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(root / "program");
        std::filesystem::copy_file(program, root / "program/ferrodot");
        std::filesystem::create_directories(root / "run");
        // Qt expects a runtime folder that only its owner can access, and complains otherwise.
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root / "home");

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(root / "run"));
        environment.insert("HOME", QString::fromStdString(root / "home"));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(root / "home/.config"));
    }

    void TearDown() override {
        // Runs after a failed ASSERT too, so no child process is left over from a test; it also
        // comes before root is destroyed along with the program folder.
        for (QProcess* process : started) {
            process->kill();
            process->waitForFinished(10000);
            delete process;
        }
    }

    QProcess* Start() {
        auto* process = new QProcess;
        // Recorded before start(), so TearDown frees it even if the start fails.
        started.push_back(process);
        process->setProcessEnvironment(environment);
        process->setProgram(QString::fromStdString(root / "program/ferrodot"));
        process->start();
        return process;
    }

    // The PID written into the single-instance lock, 0 when there is none.
    qint64 LockOwner() {
        QFile lock(QString::fromStdString(root / "run/Ferrodot.lock"));
        if (!lock.open(QIODevice::ReadOnly)) return 0;
        // The PID is the first line; anything that is no number also reads as 0.
        return lock.readLine().trimmed().toLongLong();
    }

    bool WaitFor(const std::function<bool()>& condition) {
        // 600 tries 50 ms apart give about 30 s before giving up.
        for (int i = 0; i < 600; ++i) {
            if (condition()) return true;
            QThread::msleep(50);
        }
        return false;
    }

    test::TempDir root;
    QProcessEnvironment environment;
    std::vector<QProcess*> started;
};

TEST_F(TwoProcessesTest, SecondStartEndsWithZeroWhileTheFirstRunsOn) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    // The second start must not overlap the first one's start-up, so both the lock and the
    // run/Ferrodot entry are awaited.
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == first->processId(); }));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(root / "run/Ferrodot"); }));

    QProcess* second = Start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(LockOwner(), first->processId());
    // The second start stopped before its log file.
    int logFiles = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(root / "program/logs"))
        ++logFiles;
    EXPECT_EQ(logFiles, 1);
}

TEST_F(TwoProcessesTest, CrashedInstanceDoesNotBlockTheNextStart) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == first->processId(); }));
    // SIGKILL on Unix, so the program gets no chance to clean up its lock.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));

    QProcess* next = Start();
    ASSERT_TRUE(next->waitForStarted(10000));
    // The lock must change hands to the new PID, not merely exist, as a left-over file may still
    // name the old one.
    EXPECT_TRUE(WaitFor([&] { return LockOwner() == next->processId(); }));
    EXPECT_EQ(next->state(), QProcess::Running);
}

}  // namespace
}  // namespace ferrodot
