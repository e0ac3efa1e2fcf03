/*
 * Records a finished item in up to two files: the archive when archiveOn is set, and the list
 * record whenever the item has a list key.
 */
#include "download/download_archive.h"

#include <utility>

namespace ferrodot {

DownloadArchive::DownloadArchive(std::string archivePath, std::string listArchivePath, Logger* log)
    : archive_(std::move(archivePath), /*perList=*/false, log),
      lists_(std::move(listArchivePath), /*perList=*/true, log) {}

void DownloadArchive::Finished(const DownloadedItem& item, bool archiveOn) {
    if (archiveOn) archive_.Add(item);
    if (!item.listKey.empty()) lists_.Add(item);
}

}  // namespace ferrodot
