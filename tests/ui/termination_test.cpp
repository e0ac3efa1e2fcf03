/*
 * Sends SIGTERM to the program running as its own process and checks that it leaves by its normal
 * shutdown: exit code 0, the closing line in the log and a settings file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "net/text_encoding.h"
#include "program_process.h"

namespace ferrodot {
namespace {

using test::ProgramProcessTest;

TEST_F(ProgramProcessTest, TerminationSignalEndsTheProgramThroughItsShutdown) {
    QProcess* program = Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    // Waits until the lock names this process, since a signal that comes too early in the start
    // could end it by the default action.
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == program->processId(); }));

    program->terminate();  // SIGTERM
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);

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

}  // namespace
}  // namespace ferrodot
