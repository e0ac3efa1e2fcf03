/*
 * Runs the built program as real child processes and watches them from outside, through their exit
 * state and the lock file they write. SetUp gives each test a fresh folder tree and an environment
 * pointing into it, and the start calls use the copy made there. Every process joins one list that
 * TearDown ends and frees, so tests use the returned pointers without owning them.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/temp_dir.h"

namespace ferrodot::test {

// The real program, copied into a folder of its own (its program folder) with a private
// session folder and home.
class ProgramProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* binaryDir = std::getenv("FERRODOT_TEST_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr);
        const std::filesystem::path program = std::filesystem::path(binaryDir) / "src/ferrodot";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(root / "program");
        std::filesystem::copy_file(program, root / "program/ferrodot");
        std::filesystem::create_directories(root / "run");
        // Sets the mode to owner access only, which the XDG rules ask of a runtime folder.
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root / "home");

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(root / "run"));
        environment.insert("HOME", QString::fromStdString(root / "home"));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(root / "home/.config"));
    }

    void TearDown() override {
        // Tests may leave processes running or stop early at a failed ASSERT. Waiting after the
        // kill lets each one be gone before its QProcess is deleted.
        for (QProcess* process : started) {
            process->kill();
            process->waitForFinished(10000);
            delete process;
        }
    }

    QProcess* Start(const QStringList& arguments = {}) { return Start(environment, arguments); }

    QProcess* Start(const QProcessEnvironment& processEnvironment,
                    const QStringList& arguments = {}) {
        auto* process = new QProcess;
        // Listed before the start, so that a process that fails to start is freed too.
        started.push_back(process);
        process->setProcessEnvironment(processEnvironment);
        process->setProgram(QString::fromStdString(root / "program/ferrodot"));
        process->setArguments(arguments);
        process->start();
        return process;
    }

    // As cron starts a program: `env -i`, so no session, home or PATH; only the platform.
    QProcess* StartWithoutEnvironment() {
        auto* process = new QProcess;
        started.push_back(process);
        process->setProgram(QStringLiteral("/usr/bin/env"));
        // env replaces itself with the program after setting the one variable, so the PID and exit
        // code seen through this QProcess are the program's own.
        process->setArguments({"-i", "QT_QPA_PLATFORM=offscreen",
                               QString::fromStdString(root / "program/ferrodot"), "-a", "-e"});
        process->start();
        return process;
    }

    // The PID written into the single-instance lock, 0 when there is none.
    qint64 LockOwner() {
        QFile lock(QString::fromStdString(root / "program/Ferrodot.lock"));
        if (!lock.open(QIODevice::ReadOnly)) return 0;
        // Only the first line counts. Text that is not a number also gives 0, so an empty file
        // reads as no owner.
        return lock.readLine().trimmed().toLongLong();
    }

    // Tests the condition first and then every 50 ms, up to 600 times: about 30 seconds before it
    // gives up with false.
    bool WaitFor(const std::function<bool()>& condition) {
        for (int i = 0; i < 600; ++i) {
            if (condition()) return true;
            QThread::msleep(50);
        }
        return false;
    }

    TempDir root;
    QProcessEnvironment environment;
    std::vector<QProcess*> started;
};

}  // namespace ferrodot::test
