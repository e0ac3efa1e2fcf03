#include "download/downloader_choice.h"

#include <algorithm>

#include "app/logger.h"
#include "app/settings_store.h"
#include "download/download_commands.h"
#include "os/process.h"

namespace ferrodot {

int ConnectionsSetting(const SettingsStore& settings) {
    const std::int64_t value = settings.Get(setting::kConnections);
    return static_cast<int>(std::clamp<std::int64_t>(value, 1, kMaxConnections));
}

std::string DownloaderChoice::FindAria2c(const std::string& programFolder) {
    std::string found = FindProgram("aria2c", programFolder);
    if (found.empty() && logger_ != nullptr && !told_.exchange(true)) {
        logger_->WriteLog("未找到 aria2c，分段下载改用 wget", LogLevel::Warn);
    }
    return found;
}

}  // namespace ferrodot
