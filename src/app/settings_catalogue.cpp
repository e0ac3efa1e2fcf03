/*
 * Gathers the catalogue's constants, whatever their value type, into one list that code can walk
 * through.
 */
#include "app/settings_catalogue.h"

namespace ferrodot {

const std::vector<AnySetting>& AllSettings() {
    using namespace setting;
    // Built on the first call, which C++ makes thread-safe, and then shared by reference; a key
    // added to the catalogue must be added here too.
    static const std::vector<AnySetting> all = {
        kSaveFolder,
        kQuality,
        kOutputFormat,
        kConcurrentTasks,
        kAutoTitle,
        kAutoFolder,
        kDirectLink,
        kSubtitleMode,
        kMinFileSize,
        kCheckFileSize,
        kMirrorDownload,
        kConnections,
        kSpeedLimit,
        kVideoCodec,
        kEmbedCoverAndChapters,
        kSaveDanmaku,
        kLibraryLayout,
        kCookie,
        kDefaultEndpoint,
        kCurrentEndpoint,
        kLoadSkin,
        kWindowPlace,
        kWindowMaximized,
        kBrowserPlayback,
        kAutoTaskRemoveFinished,
        kAutoTaskFolder,
        kAutoTaskTitle,
        kToSimplified,
        kDownloadArchive,
    };
    return all;
}

}  // namespace ferrodot
