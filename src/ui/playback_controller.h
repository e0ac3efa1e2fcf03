#pragma once

#include <QObject>

#include <mutex>
#include <string>
#include <vector>

#include "app/services.h"
#include "playback/online_playback.h"
#include "playback/playback_view.h"
#include "update/component_updater.h"

namespace ferrodot {

class MainWindow;
class VideoList;

// The menu item "播放" of the video list: each use plays the selected episode on a thread of its
// own. The playback threads read the selection, with each row's link and part, from a copy that
// the UI thread keeps current, so they never wait for the UI thread to read a widget.
class PlaybackController final : public QObject, public PlaybackView {
  public:
    // `videoList` tells each row's link and part, and which rows are videos of a list, played
    // from their own pages.
    PlaybackController(MainWindow& window, const VideoList& videoList, PlaybackSettings settings,
                       const ParseService& service, const Services& services);
    // Stops the playback threads (a running player stays open) and waits for them.
    ~PlaybackController() override;

    // Starts one playback; the handler of "播放".
    void Play();

    std::vector<SelectedVideo> SelectedVideos() override;

  private:
    void RememberSelection();

    MainWindow& window_;
    const VideoList& videoList_;
    BackgroundThreads& threads_;
    ComponentUpdater updater_;
    OnlinePlayback playback_;

    std::mutex mutex_;  // selected_
    std::vector<SelectedVideo> selected_;
};

}  // namespace ferrodot
