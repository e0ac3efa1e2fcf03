#pragma once

#include <functional>
#include <stop_token>
#include <string>

namespace ferrodot {

class AnnouncementBox;
class ComponentUpdater;
class Dialogs;
class ParseService;

struct UpdateCheckSettings {
    std::string programFolder;  // its ffmpeg and ffplay are ours to update; "" when none are
    double clientVersion = 6.4;
    std::string clientVersionText = "6.4";
    std::string ffmpegDigest;  // of the program folder's ffmpeg, taken at start-up
};

// Once per start: asks the built-in endpoint what is new, shows its announcement, offers a newer
// client and newer ffmpeg and ffplay builds of the program folder.
class UpdateChecker {
  public:
    // Ends the whole program cleanly (settings saved, log closed); called from this thread.
    using EndProgramFn = std::function<void()>;

    UpdateChecker(UpdateCheckSettings settings, const ParseService& service,
                  ComponentUpdater& updater, Dialogs& dialogs, AnnouncementBox& announcement,
                  EndProgramFn endProgram);

    // The thread body. Returns when done, or right after asking the program to end. A stop
    // request (the program is closing) ends the check without showing anything more.
    void RunUpdateCheck(const std::stop_token& stop = {});

  private:
    // false when the program is to end.
    bool OfferNewVersion(float version, const std::string& address, bool forced);
    void OfferComponent(const std::string& fileName, const std::string& label,
                        const std::string& installedDigest, const std::string& offeredDigest,
                        const std::string& address, const std::stop_token& stop);

    UpdateCheckSettings settings_;
    const ParseService& service_;
    ComponentUpdater& updater_;
    Dialogs& dialogs_;
    AnnouncementBox& announcement_;
    EndProgramFn endProgram_;
};

}  // namespace ferrodot
