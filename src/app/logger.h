#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "app/clock.h"

namespace ferrodot {

enum class LogLevel { Info, Warn, Error };

// "INFO", "WARN" or "ERROR".
const char* LevelText(LogLevel level);

// Receives every finished log line (UTF-8, without line end). The main window attaches one.
// Called with the logger's lock held, so lines arrive in file order: an implementation hands the
// line on (a queued call to the UI thread) and never waits or logs itself.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void AppendLogLine(const std::string& line) = 0;
};

// One line per event, to the sink and to this start's log file (GBK, CR LF).
// WriteLog may be called from any thread; lines never interleave.
class Logger {
  public:
    explicit Logger(const Clock& clock);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens an existing file for writing from its start; false when that fails.
    bool OpenFile(const std::string& path);
    void CloseFile();
    void SetSink(LogSink* sink);

    void WriteLog(std::string_view message, LogLevel level = LogLevel::Info);

  private:
    const Clock& clock_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    LogSink* sink_ = nullptr;
};

// Creates (or empties) the file and its missing folders; on failure the system's error.
[[nodiscard]] std::error_code CreateLogFile(const std::string& path);

}  // namespace ferrodot
