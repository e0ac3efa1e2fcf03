/*
 * Plays the selected videos on background threads without letting those threads touch widgets. The
 * UI thread copies the selected rows into selected_ whenever the selection changes and again
 * before each playback; a playback thread fetches them through SelectedVideos(). mutex_ guards
 * that shared copy.
 */
#include "ui/playback_controller.h"

#include <QAction>
#include <QTreeWidget>

#include <algorithm>

#include "app/background_threads.h"
#include "service_client/video_list.h"
#include "ui/main_window.h"

namespace ferrodot {
namespace {

constexpr int kAvidColumn = 3;  // "AV号"

}  // namespace

// updater_ reads settings.programFolder before playback_ takes the settings by move, so updater_
// must stay declared before playback_.
PlaybackController::PlaybackController(MainWindow& window, const VideoList& videoList,
                                       PlaybackSettings settings, const ParseService& service,
                                       const Services& services)
    : window_(window),
      videoList_(videoList),
      threads_(services.threads),
      updater_(settings.programFolder, services.logger, services.dialogs),
      playback_(std::move(settings), service, services.settings, *this, updater_, services.logger,
                services.dialogs) {
    connect(window_.videoList(), &QTreeWidget::itemSelectionChanged, this,
            &PlaybackController::RememberSelection);
    connect(&window_, &MainWindow::menuPlayTriggered, this, &PlaybackController::Play);
    RememberSelection();
}

PlaybackController::~PlaybackController() {
    // The threads use playback_ and the guarded copy, so they have to end before the members are
    // destroyed.
    threads_.Stop(this);
}

void PlaybackController::Play() {
    // Cells may have been rewritten since the selection last changed.
    RememberSelection();
    threads_.Start(this, [this](const std::stop_token& stop) { playback_.StartPlayback(stop); });
}

std::vector<SelectedVideo> PlaybackController::SelectedVideos() {
    std::lock_guard lock(mutex_);
    return selected_;
}

void PlaybackController::RememberSelection() {
    const QTreeWidget* list = window_.videoList();
    std::vector<SelectedVideo> selected;
    for (QTreeWidgetItem* item : list->selectedItems()) {
        const int row = list->indexOfTopLevelItem(item);
        // The widget's row number is also the index into videoList_. If that has no such row, only
        // the row number and the avid text are filled in.
        const std::optional<VideoRow> listed = videoList_.Row(static_cast<std::size_t>(row));
        SelectedVideo video{row, item->text(kAvidColumn).toStdString()};
        if (listed) {
            video.videoLink = listed->videoLink;
            video.link = listed->link;
            video.part = listed->part;
            // For example, a row with part 7 and videoPart 2 is passed on as part 2, with the
            // row's videoLink as its link.
            if (listed->videoPart > 0) {
                // A part of a video of a list plays from its video's page.
                video.videoLink.clear();
                video.link = listed->videoLink;
                video.part = listed->videoPart;
            }
        }
        selected.push_back(std::move(video));
    }
    // selectedItems() promises no order; sorting by row gives the order on screen.
    std::sort(selected.begin(), selected.end(),
              [](const SelectedVideo& a, const SelectedVideo& b) { return a.row < b.row; });
    // Locked only for the handover, so a playback thread never waits while widgets are read.
    std::lock_guard lock(mutex_);
    selected_ = std::move(selected);
}

}  // namespace ferrodot
