#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ferrodot {

class Logger;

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
// file is read once, when first asked, line by line into numbers (a few dozen bytes a record).
// A line that does not read (a write cut short) is passed over. With `perList`, each question
// is about the items of one list; without, about all. A cid counts for the first video a line
// names it with, as the site gives every upload its own. A file that is no regular file or
// larger than kMaxArchiveFileBytes is neither read nor written; `log` (when given) hears of it
// once.
class ArchiveFile {
  public:
    ArchiveFile(std::string path, bool perList, Logger* log = nullptr);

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
    using Id = std::uint64_t;
    static constexpr Id kNoVideo = UINT64_MAX;
    struct Video {
        int parts = 0;
        int kept = 0;  // cids that count for it
    };
    struct Index {
        std::unordered_map<Id, Id> cids;  // each cid's video, kNoVideo when none is known
        std::unordered_map<Id, Video> videos;
    };

    void LoadLocked();
    void IndexLocked(const DownloadedItem& item);
    Index* ScopeLocked(std::string_view listKey);

    const std::string path_;
    const bool perList_;
    Logger* const log_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool refused_ = false;  // the file was refused when read: never written
    std::unordered_map<std::string, Index> scopes_;  // "" holds everything without perList
};

// Some hundred thousand downloads take a few MiB; a larger file is something else.
inline constexpr std::size_t kMaxArchiveFileBytes = 64u << 20;

// The line that records `item`, without its line break.
std::string ArchiveLine(const DownloadedItem& item);
// The item a line records; nothing for a note, an empty line, or one that does not read.
[[nodiscard]] std::optional<DownloadedItem> ParseArchiveLine(std::string_view line);

}  // namespace ferrodot
