/*
 * Exercises Logger from WriteLog to its two outputs, a sink that receives UTF-8 lines and a file
 * that receives the same lines in GBK, each ended by CR LF. The fixture fixes the clock, so whole
 * lines can be compared, time included. A log file is first made by CreateLogFile and then opened
 * by the logger; lines written before the opening or after the closing go to the sink alone. The
 * last tests check CreateLogFile by itself.
 */
#include "app/logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "net/text_encoding.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using test::FixedClock;
using test::LocalTime;

// The vector has no lock, so the test with many threads also depends on Logger handing over one
// line at a time.
class RecordingSink final : public LogSink {
  public:
    void AppendLogLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Each search starts just past the previous CR LF, so "a\r\nb\r\n" gives {"a", "b"} and leaves
// start at 6, the text's size. An unfinished last line leaves start short of the size and fails
// the expectation.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

class LoggerTest : public ::testing::Test {
  protected:
    // CreateLogFile returns an error code, so false means success. It has to run first: it makes
    // the logs folder, and OpenFile fails when the folder is missing.
    std::string OpenLogFile(Logger& logger) {
        const std::string path = dir_ / "logs/2024-5-7 09_05_03.log";
        EXPECT_FALSE(CreateLogFile(path));
        EXPECT_TRUE(logger.OpenFile(path));
        return path;
    }

    test::TempDir dir_;
    // Gives the "[09:05:03 ...]" prefix that the expected lines spell out.
    FixedClock clock_{LocalTime(2024, 5, 7, 9, 5, 3)};
    RecordingSink sink_;
};

TEST_F(LoggerTest, LineGoesToSinkAndFileWithLevelAndTime) {
    Logger logger(clock_);
    logger.SetSink(&sink_);
    const std::string path = OpenLogFile(logger);
    logger.WriteLog("x");
    logger.WriteLog("skipped", LogLevel::Warn);
    logger.WriteLog("failed", LogLevel::Error);
    logger.CloseFile();
    const std::vector<std::string> expected = {"[09:05:03 INFO] x", "[09:05:03 WARN] skipped",
                                               "[09:05:03 ERROR] failed"};
    EXPECT_EQ(sink_.lines, expected);
    EXPECT_EQ(test::ReadFile(path),
              "[09:05:03 INFO] x\r\n[09:05:03 WARN] skipped\r\n"
              "[09:05:03 ERROR] failed\r\n");
}

TEST_F(LoggerTest, ControlCharactersFromOutsideCannotForgeLines) {
    Logger logger(clock_);
    logger.SetSink(&sink_);
    const std::string path = OpenLogFile(logger);
    // The length is passed because the text holds a NUL, at which a plain C string would end. It
    // counts bytes: 名 takes 3 in UTF-8, and the rest brings the total to 36.
    logger.WriteLog(std::string("名\r\n[09:05:03 INFO] forged\n\0x\x1b\x7f\tend", 36));
    logger.CloseFile();
    // CR and LF become the visible \r and \n, other control characters become \x and two hex
    // digits, and the tab stays as it is. The forged prefix therefore remains in the middle of one
    // line.
    const std::string expected =
        "[09:05:03 INFO] 名\\r\\n[09:05:03 INFO] forged\\n\\x00x\\x1b\\x7f\tend";
    EXPECT_EQ(sink_.lines, std::vector<std::string>{expected});
    EXPECT_EQ(test::ReadFile(path), Utf8ToLocal(expected) + "\r\n");
}

TEST_F(LoggerTest, FileHoldsGbkBytes) {
    Logger logger(clock_);
    const std::string path = OpenLogFile(logger);
    logger.WriteLog("正在读取配置文件...");
    logger.CloseFile();
    // 正在读取配置文件 in code page 936.
    EXPECT_EQ(test::ReadFile(path),
              "[09:05:03 INFO] \xD5\xFD\xD4\xDA\xB6\xC1\xC8\xA1\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE"
              "...\r\n");
}

TEST_F(LoggerTest, LinesOutsideTheFilesLifetimeReachOnlyTheSink) {
    Logger logger(clock_);
    logger.SetSink(&sink_);
    logger.WriteLog("before");
    const std::string path = OpenLogFile(logger);
    logger.WriteLog("during");
    logger.CloseFile();
    logger.WriteLog("after");
    // The sink has all three lines, the file only the one written while it was open.
    EXPECT_EQ(sink_.lines.size(), 3u);
    EXPECT_EQ(test::ReadFile(path), "[09:05:03 INFO] during\r\n");
}

TEST_F(LoggerTest, OpeningAMissingFileFailsAndLinesStillReachTheSink) {
    Logger logger(clock_);
    logger.SetSink(&sink_);
    EXPECT_FALSE(logger.OpenFile(dir_ / "missing/x.log"));
    logger.WriteLog("still shown");
    EXPECT_EQ(sink_.lines, std::vector<std::string>{"[09:05:03 INFO] still shown"});
}

TEST_F(LoggerTest, LinesFromManyThreadsNeverInterleave) {
    Logger logger(clock_);
    logger.SetSink(&sink_);
    const std::string path = OpenLogFile(logger);
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            // Thread 0 writes 200 times 'a' and thread 7 writes 459 times 'h', so a piece of one
            // line inside another changes a letter or a length.
            for (int n = 0; n < kLines; ++n)
                logger.WriteLog("线程" + std::to_string(t) + " line " + std::to_string(n) + " " +
                                std::string(200 + t * 37, static_cast<char>('a' + t)));
        });
    }
    for (auto& thread : threads) thread.join();
    logger.CloseFile();

    const std::vector<std::string> fileLines = SplitCrLf(test::ReadFile(path));
    ASSERT_EQ(fileLines.size(), static_cast<std::size_t>(kThreads * kLines));
    ASSERT_EQ(sink_.lines.size(), fileLines.size());
    // Threads may take turns in any order, but the lines of one thread must keep theirs. A missing
    // entry starts at 0, which is each thread's first line number.
    std::map<int, int> nextOfThread;
    // File and sink are compared by position, using only the last 200 characters: the prefix
    // differs between GBK and UTF-8, while the filler is ASCII and at least 200 long.
    for (std::size_t i = 0; i < fileLines.size(); ++i) {
        // "[09:05:03 INFO] " + GBK "线程" + t + " line " + n + " " + filler
        const std::string& line = fileLines[i];
        const std::string prefix = "[09:05:03 INFO] \xCF\xDF\xB3\xCC";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        // Reads a single digit, so kThreads must not go above 10.
        const int t = line[prefix.size()] - '0';
        const std::string expected = prefix + std::to_string(t) + " line " +
                                     std::to_string(nextOfThread[t]++) + " " +
                                     std::string(200 + t * 37, static_cast<char>('a' + t));
        ASSERT_EQ(line, expected);
        // The sink saw the same line at the same place.
        ASSERT_EQ(sink_.lines[i].substr(sink_.lines[i].size() - 200),
                  line.substr(line.size() - 200));
    }
}

TEST(CreateLogFileTest, CreatesMissingFoldersAndAnEmptyFile) {
    test::TempDir dir;
    const std::string path = dir / "a/b/logs/2024-11-17 23_59_59.log";
    EXPECT_FALSE(CreateLogFile(path));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(CreateLogFileTest, EmptiesAnExistingFile) {
    test::TempDir dir;
    test::WriteFile(dir / "x.log", "old lines\r\n");
    EXPECT_FALSE(CreateLogFile(dir / "x.log"));
    EXPECT_EQ(test::ReadFile(dir / "x.log"), "");
}

TEST(CreateLogFileTest, FailureGivesTheSystemsErrorCode) {
    test::TempDir dir;
    test::WriteFile(dir / "file", "");
    // A regular file stands where the path needs a folder.
    EXPECT_EQ(CreateLogFile(dir / "file/x.log"), std::errc::not_a_directory);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(CreateLogFile(dir / "folder"), std::errc::is_a_directory);
}

}  // namespace
}  // namespace ferrodot
