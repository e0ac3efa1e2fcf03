/*
 * Deletes leftover download files from one folder, picking them by name alone. CleanCache asks
 * first, then starts the deletion on a background thread tagged with this object, the same tag the
 * destructor and WaitForAll use. The busy CIDs are read on that thread after the confirmation, so
 * a task started while the box was open is taken into account.
 */
#include "download/cache_cleaner.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/background_threads.h"
#include "app/main_options.h"
#include "download/task_table.h"
#include "download/timed_message_box.h"
#include "os/file_ops.h"

namespace ferrodot {

namespace {

constexpr std::string_view kControlSuffix = ".aria2";

bool IsControlFile(std::string_view name) {
    return name.ends_with(kControlSuffix) || name.ends_with(".aria2__temp");
}

bool IsCacheFile(std::string_view name) {
    return name.ends_with(".video.m4s") || name.ends_with(".audio.m4s") ||
           name.find(".tmp.") != std::string_view::npos || IsControlFile(name);
}

bool IsBusy(std::string_view name, const std::vector<std::string>& busyCids) {
    for (const std::string& cid : busyCids) {
        // The dot must follow the CID directly: busy CID 123 protects 123.video.m4s but not
        // 1234.video.m4s.
        if (name.size() > cid.size() && name.substr(0, cid.size()) == cid &&
            name[cid.size()] == '.') {
            return true;
        }
    }
    return false;
}

}  // namespace

int CleanCacheFolder(const std::string& folder, const std::vector<std::string>& busyCids) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return 0;
    int deleted = 0;
    for (const auto& entry : it) {
        std::error_code kindError;
        if (!entry.is_regular_file(kindError)) continue;
        const std::string name = entry.path().filename().string();
        if (!IsCacheFile(name) || IsBusy(name, busyCids)) continue;
        if (RemoveFile(entry.path().string())) ++deleted;
        // A segmented partial file has gaps that only its control file knows: without it, a
        // resumption would take the gaps for data. Such a file (a mirror file too) goes with it.
        if (name.ends_with(kControlSuffix)) {
            // 5.mirror.mp4.aria2 gives 5.mirror.mp4, a name IsCacheFile would not match by itself.
            // A .aria2__temp file doesn't get here, so it takes no data file with it.
            const std::string data = entry.path().string();
            if (RemoveFile(data.substr(0, data.size() - kControlSuffix.size()))) ++deleted;
        }
    }
    return deleted;
}

void CacheCleaner::CleanCache() {
    if (TimedMessageBox(dialogs_, "确认要清理下载缓存吗？\r\n清理后当前进度将丢失", "清理缓存",
                        DialogButtons::OkCancel) != DialogAnswer::Ok) {
        return;
    }
    threads_.Start(this, [this](std::stop_token) {
        CleanCacheFolder(options_.Get().saveFolder, table_.ActiveCids());
    });
}

CacheCleaner::~CacheCleaner() {
    // The deletion reads options_ and table_ through this object, so it must end before they go.
    threads_.Stop(this);
}

void CacheCleaner::WaitForAll() {
    threads_.Wait(this);
}

}  // namespace ferrodot
