#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferrodot {

// One row of 视频列表框: "ID", "标题", "CID", "AV号", "BV号". A row stands for part `part` of
// the link it was listed from, unless it is a video of a list: then `videoLink` is that video's
// own page, whose parts are asked for when the row is queued (only `videoPart` when it names
// one), and `listTitle` the list's title.
// One parse may list several links, so every row keeps its own.
struct VideoRow {
    std::string id;
    std::string title;
    std::string cid;
    std::string avid;
    std::string bvid;
    std::string videoLink{};
    std::string link{};       // the link the row was listed from
    int part = 1;             // the row's part of that link, from 1
    int parts = 1;            // how many rows that link listed
    std::string listTitle{};  // a video of a list: the list's title
    int videoPart = 0;        // a part of a video of a list: that part of videoLink, from 1; 0: all

    bool operator==(const VideoRow&) const = default;
};

// The rows of the video list as the last parse left them. Written on the UI thread; any thread
// may read (the queuing threads read a row at the moment they need it).
class VideoList {
  public:
    std::size_t RowCount() const {
        std::lock_guard lock(mutex_);
        return rows_.size();
    }
    std::optional<VideoRow> Row(std::size_t index) const {
        std::lock_guard lock(mutex_);
        if (index >= rows_.size()) return std::nullopt;
        return rows_[index];
    }
    std::vector<VideoRow> Rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    void Replace(std::vector<VideoRow> rows) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    // Further rows of the same parse, as pages and links come in.
    void Append(const std::vector<VideoRow>& rows) {
        std::lock_guard lock(mutex_);
        rows_.insert(rows_.end(), rows.begin(), rows.end());
    }

  private:
    mutable std::mutex mutex_;
    std::vector<VideoRow> rows_;
};

}  // namespace ferrodot
