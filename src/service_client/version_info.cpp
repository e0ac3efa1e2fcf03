/*
 * Copies the fields of the update answer out of the parsed JSON by path; `forced` is set only when
 * data.force reads exactly "true".
 */
#include "service_client/version_info.h"

namespace ferrodot {

VersionInfo ReadVersionInfo(const JsonDocument& json) {
    return VersionInfo{
        .code = json.GetText("code"),
        .newVersion = json.GetNumber("data.new_ver"),
        .url = json.GetText("data.url"),
        .forced = json.GetText("data.force") == "true",
        .ffmpegMd5 = json.GetText("data.ffmpeg_md5"),
        .ffmpegUrl = json.GetText("data.ffmpeg_bin"),
        .ffplayMd5 = json.GetText("data.ffplay_md5"),
        .ffplayUrl = json.GetText("data.ffplay_bin"),
    };
}

}  // namespace ferrodot
