#pragma once

#include <string>
#include <vector>

#include "app/thread_group.h"

namespace ferrodot {

class Dialogs;
class MainOptions;
class TaskTable;

// Deletes, in `folder` only (not its sub-folders), the stream files (*.video.m4s, *.audio.m4s),
// temporary joins (*.tmp.*) and aria2c control files (*.aria2, with the partial file each one
// describes) that downloads leave behind. Files of the CIDs in `busyCids` are
// kept: their downloader or ffmpeg still writes them. Returns how many files went.
int CleanCacheFolder(const std::string& folder, const std::vector<std::string>& busyCids);

// "清理缓存": a timed confirmation on the UI thread, then the deletion on a thread of its own.
class CacheCleaner {
  public:
    CacheCleaner(Dialogs& dialogs, const MainOptions& options, const TaskTable& table)
        : dialogs_(dialogs), options_(options), table_(table) {}

    void CleanCache();
    void WaitForAll() { threads_.JoinAll(); }

  private:
    Dialogs& dialogs_;
    const MainOptions& options_;
    const TaskTable& table_;
    ThreadGroup threads_;
};

}  // namespace ferrodot
