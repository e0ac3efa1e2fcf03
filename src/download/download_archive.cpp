#include "download/download_archive.h"

#include <utility>

namespace ferrodot {

DownloadArchive::DownloadArchive(std::string archivePath, std::string listArchivePath)
    : archive_(std::move(archivePath), /*perList=*/false),
      lists_(std::move(listArchivePath), /*perList=*/true) {}

void DownloadArchive::Finished(const DownloadedItem& item, bool archiveOn) {
    if (archiveOn) archive_.Add(item);
    if (!item.listKey.empty()) lists_.Add(item);
}

}  // namespace ferrodot
