/*
 * Opens the log file of a program start in a temporary state folder with a fixed clock, once with
 * success and once with the folder blocked, and checks the path, content and message boxes.
 */
#include "app/start_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/logger.h"
#include "net/text_encoding.h"
#include "support/fixed_clock.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

TEST(StartLogFileTest, EachStartWritesAFileNamedAfterItsDateAndTime) {
    test::TempDir state;
    const test::FixedClock clock(2026, 3, 7, 9, 5, 4);
    Logger logger(clock);
    test::RecordingDialogs dialogs;
    const std::string path = OpenStartLogFile(logger, dialogs, clock, state.path());
    // Month and day are not padded, the time is, and "_" stands for the colons that Windows file
    // names cannot hold.
    EXPECT_EQ(path, state / "logs/2026-3-7 09_05_04.log");
    logger.WriteLog("程序启动");
    logger.CloseFile();
    // The log is in the local encoding, so it is converted before the search.
    EXPECT_NE(LocalToUtf8(test::ReadFile(path)).find("程序启动"), std::string::npos);
    EXPECT_EQ(dialogs.Count(), 0u);
}

TEST(StartLogFileTest, AFileThatCannotBeMadeIsSaidInABox) {
    test::TempDir state;
    // A regular file called "logs" keeps the folder of that name from being created.
    test::WriteFile(state / "logs", "a file where the folder goes");
    const test::FixedClock clock(2026, 3, 7, 9, 5, 4);
    Logger logger(clock);
    test::RecordingDialogs dialogs;
    (void)OpenStartLogFile(logger, dialogs, clock, state.path());
    ASSERT_EQ(dialogs.Count(), 1u);
    // Only the beginning is compared, as the error code differs between systems.
    EXPECT_EQ(dialogs.Last().text.rfind("创建日志文件失败！错误码: ", 0), 0u);
    EXPECT_EQ(dialogs.Last().caption, "日志文件");
}

}  // namespace
}  // namespace ferrodot
