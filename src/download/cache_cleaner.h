#pragma once

#include <string>
#include <vector>

namespace ferrodot {

class BackgroundThreads;
class Dialogs;
class Preferences;
class TaskTable;

// Deletes, in `folder` only (not its sub-folders), the stream files (*.video.m4s, *.audio.m4s),
// temporary joins (*.tmp.*) and aria2c control files (*.aria2, with the partial file each one
// describes) that downloads leave behind. Files of the CIDs in `busyCids` are
// kept: their downloader or ffmpeg still writes them. Returns how many files went.
int CleanCacheFolder(const std::string& folder, const std::vector<std::string>& busyCids);

// "清理缓存": a timed confirmation on the UI thread, then the deletion on a thread of its own.
class CacheCleaner {
  public:
    CacheCleaner(Dialogs& dialogs, const Preferences& options, const TaskTable& table,
                 BackgroundThreads& threads)
        : dialogs_(dialogs), options_(options), table_(table), threads_(threads) {}
    // Waits for a deletion under way.
    ~CacheCleaner();
    CacheCleaner(const CacheCleaner&) = delete;
    CacheCleaner& operator=(const CacheCleaner&) = delete;

    void CleanCache();
    void WaitForAll();

  private:
    Dialogs& dialogs_;
    const Preferences& options_;
    const TaskTable& table_;
    BackgroundThreads& threads_;
};

}  // namespace ferrodot
