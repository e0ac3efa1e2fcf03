#pragma once

#include <functional>
#include <optional>

#include "update/component_updater.h"
#include "update/update_checker.h"

namespace ferrodot {

class BackgroundThreads;

// Runs the update check once per start on a thread of its own.
class UpdateController {
  public:
    // `endProgram` ends the program cleanly; it is called from the check's thread, which runs
    // on `threads`.
    UpdateController(std::string programFolder, const ParseService& service, Logger& logger,
                     Dialogs& dialogs, AnnouncementBox& announcement,
                     std::function<void()> endProgram, BackgroundThreads& threads);
    // Stops the check if it still runs and waits for it.
    ~UpdateController();

    // Starts the check; `ffmpegDigest` gives, on the check's thread, the digest of the program
    // folder's ffmpeg. Later calls do nothing.
    void Start(std::function<std::string()> ffmpegDigest);

  private:
    const ParseService& service_;
    AnnouncementBox& announcement_;
    std::function<void()> endProgram_;
    Dialogs& dialogs_;
    BackgroundThreads& threads_;
    ComponentUpdater updater_;
    bool started_ = false;
    std::optional<UpdateChecker> checker_;
};

}  // namespace ferrodot
