#pragma once

#include <string>

namespace ferrodot {

class ComponentUpdater;
class Dialogs;
class Logger;

// Where a component is downloaded from and the digest it must have.
struct ComponentSource {
    std::string address;
    std::string md5;  // empty: this build offers no download of the component
};

enum class FfmpegInstall { Installed, Declined, Failed };

// Start-up, when ffmpeg is found nowhere: asks whether to download it into the program folder
// and does so. A build without the component's digest does not offer the download and says how
// to install ffmpeg instead (Declined). Anything but Installed ends the program.
FfmpegInstall InstallFfmpeg(ComponentUpdater& updater, Dialogs& dialogs, Logger& logger,
                            const ComponentSource& source);

}  // namespace ferrodot
