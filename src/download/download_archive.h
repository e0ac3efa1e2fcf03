#pragma once

#include <string>
#include <string_view>

#include "download/archive_file.h"

namespace ferrodot {

// What has been downloaded, so that nothing is fetched twice: the archive of every finished part
// and episode, kept while the setting "记录已下载视频" is on and asked by every queuing; and,
// always, what each subscribed list's runs have fetched, so a run queues only what is new to its
// list. Both are files beside the settings. Safe from any thread.
class DownloadArchive {
  public:
    // `log` (when given) hears of a file that is refused.
    DownloadArchive(std::string archivePath, std::string listArchivePath, Logger* log = nullptr);

    // A task's file is complete: it goes into the archive when `archiveOn`, and into its list's
    // record when a list's run queued it.
    void Finished(const DownloadedItem& item, bool archiveOn);

    bool Archived(std::string_view cid) { return archive_.HasPart({}, cid); }
    bool VideoArchived(std::string_view avid) { return archive_.HasVideo({}, avid); }
    bool FetchedForList(std::string_view listKey, std::string_view cid) {
        return lists_.HasPart(listKey, cid);
    }
    bool VideoFetchedForList(std::string_view listKey, std::string_view avid) {
        return lists_.HasVideo(listKey, avid);
    }

    // The file of a row was deleted from the program: its part may be downloaded again. The
    // lists' records keep it, so a subscription does not fetch what its user threw away. False
    // when the archive could not be rewritten.
    bool Forget(std::string_view cid) { return archive_.Forget(cid); }

  private:
    ArchiveFile archive_;
    ArchiveFile lists_;
};

// The files' names in the settings folder.
inline constexpr const char* kArchiveFileName = "ferrodotArchive.txt";
inline constexpr const char* kListArchiveFileName = "ferrodotListArchive.txt";

}  // namespace ferrodot
