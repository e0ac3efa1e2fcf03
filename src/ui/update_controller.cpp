/*
 * Ties one update check to the lifetime of its controller. Start hands the work to the shared
 * threads under this object as owner, and the destructor stops it under the same key. The checker
 * is built on that thread and uses the controller's updater and callback.
 */
#include "ui/update_controller.h"

#include "app/background_threads.h"
#include "app/client_identity.h"

namespace ferrodot {

UpdateController::UpdateController(std::string programFolder, const ParseService& service,
                                   Logger& logger, Dialogs& dialogs, AnnouncementBox& announcement,
                                   std::function<void()> endProgram, BackgroundThreads& threads)
    : service_(service),
      announcement_(announcement),
      endProgram_(std::move(endProgram)),
      dialogs_(dialogs),
      threads_(threads),
      updater_(std::move(programFolder), logger, dialogs_) {}

UpdateController::~UpdateController() {
    // Runs before any member is destroyed, so the check still finds them while it winds down.
    threads_.Stop(this);
}

void UpdateController::Start(std::function<std::string()> ffmpegDigest) {
    if (started_) return;
    // Never reset, so a controller starts at most one check.
    started_ = true;
    threads_.Start(
        this, [this, ffmpegDigest = std::move(ffmpegDigest)](const std::stop_token& stop) {
            // Only this thread touches the checker; the destructor joins it first.
            checker_.emplace(UpdateCheckSettings{.programFolder = updater_.ProgramFolder(),
                                                 .clientVersion = kClientVersion,
                                                 .clientVersionText = kClientVersionText,
                                                 .ffmpegDigest = ffmpegDigest()},
                             service_, updater_, dialogs_, announcement_, endProgram_);
            checker_->RunUpdateCheck(stop);
        });
}

}  // namespace ferrodot
