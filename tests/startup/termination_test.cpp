/*
 * Runs the program as a child process and checks that a termination signal ends it properly from
 * different states. Each test prepares the kept files below root / "program" where it needs them,
 * starts the program, and polls for a visible sign that it has got far enough: the lock owner, a
 * log text or an arriving request. Only then does it call terminate(), and the wait that follows
 * is bounded, so a hanging shutdown fails the test instead of blocking it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/settings_store.h"
#include "autotask/auto_task.h"
#include "download/task_queue_file.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "program_process.h"
#include "support/raw_tcp_server.h"
#include "support/refused_files.h"

namespace ferrodot {
namespace {

using test::ProgramProcessTest;

TEST_F(ProgramProcessTest, TerminationSignalEndsTheProgramThroughItsShutdown) {
    QProcess* program = Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    // waitForStarted() only tells that the process exists. A SIGTERM that arrives before the
    // program handles it would kill it by the default action, so the test waits until the lock
    // carries the child's process id.
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == program->processId(); }));

    program->terminate();  // SIGTERM
    ASSERT_TRUE(program->waitForFinished(30000));
    // Death by an unhandled signal is reported as CrashExit, so NormalExit together with code 0
    // shows that the program returned by itself.
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);

    // Blank lines are skipped so that a trailing one can't hide the real last entry. The value
    // carries over from file to file in unspecified directory order, so it is the newest entry
    // only while a single log has text.
    std::string lastLine;
    for (const auto& entry : std::filesystem::directory_iterator(root / "program/logs")) {
        std::istringstream lines(test::ReadFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) lastLine = line;
        }
    }
    EXPECT_NE(LocalToUtf8(lastLine).find("INFO] 程序退出"), std::string::npos) << lastLine;
    EXPECT_TRUE(std::filesystem::exists(root / "program/ferrodot.ini"));
}

TEST_F(ProgramProcessTest, TerminationSignalWithUnfinishedTasksAsksNothingAndKeepsThem) {
    SettingsStore ini(root / "program/ferrodot.ini");
    ASSERT_TRUE(ini.WriteIni("下载", "同时任务数", "0"));  // the kept rows wait
    const TaskRequest waiting{.videoUrl = "http://127.0.0.1:1/v",
                              .audioUrl = "http://127.0.0.1:1/a",
                              .episodeTitle = "第1话",
                              .title = "作品",
                              .cid = "1"};
    ASSERT_TRUE(SaveQueueFile(root / "program/taskQueue.json",
                              {{waiting, TaskState::Of(TaskPhase::Queued)}}));
    QProcess* program = Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    // Reads everything again on each call, because the program goes on logging while the test
    // polls. The folder may not exist yet, and directory_iterator would throw then.
    auto log = [&] {
        std::string text;
        if (!std::filesystem::exists(root / "program/logs")) return text;
        for (const auto& entry : std::filesystem::directory_iterator(root / "program/logs"))
            text += LocalToUtf8(test::ReadFile(entry.path()));
        return text;
    };
    // A signal sent before the queue is restored would prove nothing: the saved file would still
    // hold its row simply because nobody had touched it.
    ASSERT_TRUE(WaitFor([&] { return log().find("已恢复上次的任务队列") != std::string::npos; }));

    program->terminate();  // SIGTERM, as at the end of the session or from a service manager
    ASSERT_TRUE(program->waitForFinished(30000)) << "a question holds the program";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_NE(log().find("INFO] 程序退出"), std::string::npos);
    // One row went in, so 0 would mean that the shutdown dropped it and 2 that it was stored
    // twice.
    EXPECT_EQ(LoadQueueFile(root / "program/taskQueue.json").rows.size(), 1u);
}

// Kept files that are FIFOs (no writer ever comes) hold up neither the start nor its end.
TEST_F(ProgramProcessTest, TerminationEndsAProgramWhoseKeptFilesAreFifos) {
    const char* names[] = {"ferrodot.ini",   "apiList.txt",         "ferrodotList.txt",
                           "taskQueue.json", "ferrodotArchive.txt", "ferrodotListArchive.txt"};
    for (const char* name : names)
        test::MakeRefused(root / ("program/" + std::string(name)), test::RefusedKind::Fifo, 0);
    QProcess* program = Start({"-a"});
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == program->processId(); }));

    program->terminate();
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    // symlink_status() looks at the entry itself without opening it. The check fails if the
    // program put a regular file in the place of a FIFO.
    for (const char* name : names)
        EXPECT_TRUE(std::filesystem::is_fifo(
            std::filesystem::symlink_status(root / ("program/" + std::string(name)))))
            << name;
}

TEST_F(ProgramProcessTest, ClosingWhileAServiceAnswerTricklesInEndsTheProgramAtOnce) {
    // Declared before the server, so they outlive it and its handler, which refers to both.
    std::atomic<bool> asked = false, done = false;
    test::RawTcpServer service([&](int socket) {
        test::ReadHttpRequest(socket);
        asked = true;
        // Promises 100000 bytes but sends one, then a space per second, at most 121 in all. The
        // answer stays incomplete while data keeps coming, so a timeout for silence alone wouldn't
        // end the transfer.
        test::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{");
        for (int i = 0; i < 120 && !done && test::WriteAll(socket, " "); ++i)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(service.port()) + "/api";
    test::WriteFile(root / "program/apiList.txt", Base64Encode(Utf8ToLocal(endpoint + "\r\n")));
    test::WriteFile(root / "program/ferrodotList.txt", AutoTaskLine({"番剧", "77", 1}));
    SettingsStore ini(root / "program/ferrodot.ini");
    ini.WriteIni("界面", "加载皮肤", "假");

    QProcess* program = Start({"-a"});  // the auto-task run asks for the season at once
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
    program->terminate();
    // The limit of 10 s is far below the 120 s the answer can last, so passing means the transfer
    // was abandoned, not waited out.
    const bool ended = program->waitForFinished(10000);
    // Set before the result is checked, so that the handler leaves its loop at its next turn
    // whether or not the program ended.
    done = true;
    EXPECT_TRUE(ended) << "still running 10 s after closing";
}

}  // namespace
}  // namespace ferrodot
