#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// One selected row of the video list.
struct SelectedVideo {
    int row = 0;       // position in the list, from 0
    std::string avid;  // the row's "AV号" cell
    // A video of a list: its own page, whose first part plays; "" for a row of a link.
    std::string videoLink{};
    std::string link{};  // the link the row was listed from
    int part = 1;        // the row's part of that link, from 1
};

// What playback reads from the main window at the moment it needs it. Called from the playback
// thread; the window's implementation reads its controls on the UI thread.
class PlaybackView {
  public:
    virtual ~PlaybackView() = default;
    virtual std::vector<SelectedVideo> SelectedVideos() = 0;
};

}  // namespace ferrodot
