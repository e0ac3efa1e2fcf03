#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>

namespace ferrodot {

class BackgroundThreads;

// The MD5 of a whole file, nullopt when it cannot be read.
using FileDigest = std::function<std::optional<std::string>(const std::string&)>;

// The digest of the ffmpeg at `path`, which the update check compares with the offered one,
// taken on a thread of `owner` so that a large file or a slow disk does not hold up the window.
// "" when it cannot be read or no thread could start.
[[nodiscard]] std::shared_future<std::string> StartFfmpegDigest(BackgroundThreads& threads,
                                                                const void* owner,
                                                                FileDigest digest,
                                                                std::string path);

}  // namespace ferrodot
