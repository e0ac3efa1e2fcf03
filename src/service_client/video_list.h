#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ferrodot {

// One row of 视频列表框: "ID", "标题", "CID", "AV号", "BV号". Row r stands for part r + 1.
struct VideoRow {
    std::string id;
    std::string title;
    std::string cid;
    std::string avid;
    std::string bvid;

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

  private:
    mutable std::mutex mutex_;
    std::vector<VideoRow> rows_;
};

}  // namespace ferrodot
