#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ferrodot {

class Logger;
class Preferences;

// The connections per file that the settings ask for ([下载] 分段连接数), from 1 to 16; 1 when the
// value is missing or no number.
int ConnectionsSetting(const Preferences& settings);

// The bytes a second one task may take under the speed limit ([下载] 限速, KB/s), shared evenly
// among the tasks allowed at once; 0 when there is no limit.
std::int64_t TaskRateLimit(const Preferences& settings, long long tasksAtOnce);
// The same shared evenly among the task's `files` too.
std::int64_t DownloadRateLimit(const Preferences& settings, long long tasksAtOnce, int files);

// Finds aria2c for segmented downloads. When it cannot be found the streams go through wget, and
// the log says so once for the life of the program rather than once per stream.
class DownloaderChoice {
  public:
    explicit DownloaderChoice(Logger* logger) : logger_(logger) {}
    // The aria2c program to use, or "" for wget.
    std::string FindAria2c(const std::string& programFolder);

  private:
    Logger* logger_;
    std::atomic<bool> told_{false};
};

}  // namespace ferrodot
