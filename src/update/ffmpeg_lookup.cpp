/*
 * Looks for ffmpeg, runs the installer when there is none, and looks again. On return either the
 * path is filled or the exit code is set, not both.
 */
#include "update/ffmpeg_lookup.h"

#include "os/process.h"

namespace ferrodot {

FfmpegLookup FindOrInstallFfmpeg(const std::string& programFolder,
                                 const std::vector<std::string>& searchPath,
                                 const std::function<FfmpegInstall()>& install) {
    FfmpegLookup found{FindProgram("ffmpeg", programFolder, searchPath), std::nullopt};
    if (!found.path.empty()) return found;

    // Calling an empty std::function would throw, so a missing installer counts as Declined.
    switch (install ? install() : FfmpegInstall::Declined) {
        case FfmpegInstall::Declined:
            found.exitCode = 0;
            return found;
        case FfmpegInstall::Failed:
            found.exitCode = 1;
            return found;
        case FfmpegInstall::Installed:
            break;
    }
    // Only the program folder's copy: that is where it was installed.
    found.path = FindProgram("ffmpeg", programFolder, {});
    // The installer reported success, yet nothing runnable was found.
    if (found.path.empty()) found.exitCode = 1;
    return found;
}

}  // namespace ferrodot
