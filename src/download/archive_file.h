#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ferrodot {

// One finished part of a video or one episode, as a download record keeps it.
struct DownloadedItem {
    std::string cid;      // the site gives every upload its own cid, kept by every link to it
    std::string avid;     // the video it is a part of
    int parts = 0;        // that video's number of parts, 0 when not known
    std::string listKey;  // the subscribed list whose run queued it, "" when none

    bool operator==(const DownloadedItem&) const = default;
};

// A file of download records, one line per finished item, "CID AVID PARTS LIST" with "-" for
// an empty list key; lines starting with "#" are notes. Records are appended as they come; the
// file is read once, when first asked. A line that does not read (a write cut short) is passed
// over. With `perList`, each question is about the items of one list; without, about all.
class ArchiveFile {
  public:
    ArchiveFile(std::string path, bool perList);

    // Appends the item's line; false when it could not be written (it is still known until the
    // program ends). An item with a cid that is not a number is not kept.
    bool Add(const DownloadedItem& item);
    bool HasPart(std::string_view listKey, std::string_view cid);
    // Every part of the video: its part count is known and that many of its cids are kept.
    bool HasVideo(std::string_view listKey, std::string_view avid);
    // Drops every line of the cid from the file, which is written anew; false when that failed.
    bool Forget(std::string_view cid);

    const std::string& Path() const { return path_; }

  private:
    struct Video {
        int parts = 0;
        std::unordered_set<std::string> cids;
    };
    struct Index {
        std::unordered_set<std::string> cids;
        std::unordered_map<std::string, Video> videos;
    };

    void LoadLocked();
    void IndexLocked(const DownloadedItem& item);
    Index* ScopeLocked(std::string_view listKey);

    const std::string path_;
    const bool perList_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::unordered_map<std::string, Index> scopes_;  // "" holds everything without perList
};

// The line that records `item`, without its line break.
std::string ArchiveLine(const DownloadedItem& item);

}  // namespace ferrodot
