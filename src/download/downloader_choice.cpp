/*
 * Splits the program-wide speed setting into shares and looks up the downloader program. A share
 * passes through two divisions, first by tasks and then by files, and 0 means unlimited at both
 * stages.
 */
#include "download/downloader_choice.h"

#include <algorithm>

#include "app/logger.h"
#include "app/preferences.h"
#include "download/download_commands.h"
#include "os/process.h"

namespace ferrodot {

int ConnectionsSetting(const Preferences& settings) {
    const std::int64_t value = settings.Get(setting::kConnections);
    return static_cast<int>(std::clamp<std::int64_t>(value, 1, kMaxConnections));
}

std::int64_t TaskRateLimit(const Preferences& settings, long long tasksAtOnce) {
    // Beyond this no limit means anything, and the product below cannot overflow.
    constexpr std::int64_t kMostKilobytes = std::int64_t{1} << 30;
    const std::int64_t kilobytes = std::min(settings.Get(setting::kSpeedLimit), kMostKilobytes);
    if (kilobytes <= 0) return 0;
    // 1000 KB/s over 3 tasks gives 341333 bytes. The floor of 1 keeps a tiny share from rounding
    // to 0, which callers would read as no limit.
    return std::max<std::int64_t>(kilobytes * 1024 / std::clamp<long long>(tasksAtOnce, 1, 1000),
                                  1);
}

std::int64_t DownloadRateLimit(const Preferences& settings, long long tasksAtOnce, int files) {
    const std::int64_t task = TaskRateLimit(settings, tasksAtOnce);
    return task > 0 ? std::max<std::int64_t>(task / std::max(files, 1), 1) : 0;
}

std::string DownloaderChoice::FindAria2c(const std::string& programFolder) {
    std::string found = FindProgram("aria2c", programFolder);
    // The exchange lets just one of several threads warn; without a logger the flag stays unset.
    if (found.empty() && logger_ != nullptr && !told_.exchange(true)) {
        logger_->WriteLog("未找到 aria2c，分段下载改用 wget", LogLevel::Warn);
    }
    return found;
}

}  // namespace ferrodot
