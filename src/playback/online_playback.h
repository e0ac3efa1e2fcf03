#pragma once

#include <stop_token>
#include <string>

#include "update/ffmpeg_install.h"

namespace ferrodot {

class ComponentUpdater;
class Dialogs;
class Logger;
class ParseService;
class Preferences;
class PlaybackView;

struct PlaybackSettings {
    std::string programFolder;
    std::string playerPage;  // the web player page, takes the query keys url and av
    ComponentSource ffplay;  // where a missing player is downloaded from
};

// Plays one episode of the video list without downloading it: asks the service for the
// episode's ready-made mirror file and hands it to the player, or to the web player page when
// the user prefers the browser.
class OnlinePlayback {
  public:
    OnlinePlayback(PlaybackSettings settings, const ParseService& service,
                   const Preferences& preferences, PlaybackView& view, ComponentUpdater& updater,
                   Logger& logger, Dialogs& dialogs);

    // The body of one playback thread. Returns when it stopped with a message, after opening the
    // browser, or after the player has ended. A stop request (the program is closing) ends the
    // waits for the service, wget and the player, after which nothing more is shown.
    void StartPlayback(const std::stop_token& stop = {});

  private:
    bool BrowserMode() const;
    // Offers the missing player; false when its download failed and playback stops.
    bool OfferPlayer(const std::stop_token& stop);
    void RunPlayer(const std::string& mirror, const std::stop_token& stop);

    PlaybackSettings settings_;
    const ParseService& service_;
    const Preferences& preferences_;
    PlaybackView& view_;
    ComponentUpdater& updater_;
    Logger& logger_;
    Dialogs& dialogs_;
};

}  // namespace ferrodot
