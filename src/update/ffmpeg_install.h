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

// Start-up: makes sure ffmpeg is there (program folder, then PATH), offering to download it when
// it is missing. false means the program must end now.
bool EnsureFfmpeg(ComponentUpdater& updater, Dialogs& dialogs, Logger& logger,
                  const ComponentSource& source);

}  // namespace ferrodot
