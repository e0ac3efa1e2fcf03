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

void UpdateController::Start(std::function<std::string()> ffmpegDigest) {
    if (started_) return;
    started_ = true;
    workers_.Start([this, ffmpegDigest = std::move(ffmpegDigest)](std::stop_token stop) {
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
