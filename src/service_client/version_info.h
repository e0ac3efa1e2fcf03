#pragma once

#include <string>

#include "net/json_document.h"

namespace ferrodot {

// What the update request answers.
struct VersionInfo {
    std::string code;  // `code` as text
    double newVersion = 0;
    std::string url;
    bool forced = false;
    std::string ffmpegMd5;
    std::string ffmpegUrl;
    std::string ffplayMd5;
    std::string ffplayUrl;
};

[[nodiscard]] VersionInfo ReadVersionInfo(const JsonDocument& json);

}  // namespace ferrodot
