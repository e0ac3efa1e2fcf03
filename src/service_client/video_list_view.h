#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "service_client/video_list.h"

namespace ferrodot {

// The widget side of the video list. Called on the UI thread only.
class VideoListView {
  public:
    virtual ~VideoListView() = default;
    // Replaces every row.
    virtual void ShowRows(const std::vector<VideoRow>& rows) = 0;
    // Adds rows after the last, leaving the selection as it is.
    virtual void AppendRows(const std::vector<VideoRow>& rows) = 0;
    // Makes `row` the only selected row; nullopt selects none.
    virtual void SelectRow(std::optional<std::size_t> row) = 0;
};

}  // namespace ferrodot
