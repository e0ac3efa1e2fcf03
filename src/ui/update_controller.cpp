#include "ui/update_controller.h"

#include "app/client_identity.h"

namespace ferrodot {

UpdateController::UpdateController(std::string programFolder, const ParseService& service,
                                   Logger& logger, Dialogs& dialogs, AnnouncementBox& announcement,
                                   std::function<void()> endProgram)
    : service_(service),
      announcement_(announcement),
      endProgram_(std::move(endProgram)),
      dialogs_(dialogs, workers_),
      updater_(std::move(programFolder), logger, dialogs_) {}

UpdateController::~UpdateController() {
    workers_.StopAll();
}

void UpdateController::Start(std::string ffmpegDigest) {
    if (checker_) return;
    checker_.emplace(UpdateCheckSettings{.programFolder = updater_.ProgramFolder(),
                                         .clientVersion = kClientVersion,
                                         .clientVersionText = kClientVersionText,
                                         .ffmpegDigest = std::move(ffmpegDigest)},
                     service_, updater_, dialogs_, announcement_, endProgram_);
    workers_.Start([this](std::stop_token stop) { checker_->RunUpdateCheck(stop); });
}

}  // namespace ferrodot
