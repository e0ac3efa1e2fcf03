#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/ffmpeg_install.h"

namespace ferrodot {

// The ffmpeg a start runs with, or the exit code the program ends with for want of one.
struct FfmpegLookup {
    std::string path;
    std::optional<int> exitCode;
};

// ffmpeg from `programFolder`, else from `searchPath`; found nowhere, `install` (empty: the
// offer is declined) puts it into the program folder. Anything but Installed ends the program:
// Declined with 0, Failed with 1, and with 1 an install that left no program behind.
[[nodiscard]] FfmpegLookup FindOrInstallFfmpeg(const std::string& programFolder,
                                               const std::vector<std::string>& searchPath,
                                               const std::function<FfmpegInstall()>& install);

}  // namespace ferrodot
