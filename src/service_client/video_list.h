#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ferrodot {

// One row of 视频列表框: "ID", "标题", "CID", "AV号", "BV号". Row r stands for part r + 1 of
// the link in the link box, unless it is a video of a list: then `videoLink` is that video's
// own page, whose parts are asked for when the row is queued.
struct VideoRow {
    std::string id;
    std::string title;
    std::string cid;
    std::string avid;
    std::string bvid;
    std::string videoLink{};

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
    // The rows of a video or a season: no list title.
    void Replace(std::vector<VideoRow> rows) { Replace(std::move(rows), {}); }
    // `listTitle` is the title of the list the rows are videos of, "" for anything else.
    void Replace(std::vector<VideoRow> rows, std::string listTitle) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        listTitle_ = std::move(listTitle);
    }
    // Further rows of the same list, as its pages come in.
    void Append(const std::vector<VideoRow>& rows) {
        std::lock_guard lock(mutex_);
        rows_.insert(rows_.end(), rows.begin(), rows.end());
    }
    // The title of the list the rows belong to; "" for a video or a season.
    std::string ListTitle() const {
        std::lock_guard lock(mutex_);
        return listTitle_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<VideoRow> rows_;
    std::string listTitle_;
};

}  // namespace ferrodot
