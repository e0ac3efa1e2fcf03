#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/process.h"

namespace ferrodot {

// The user agent wget sends for stream and mirror downloads.
inline constexpr const char* kDownloadUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/83.0.4103.116 Safari/537.36";

// An address wget may be handed: http or https, no control characters, no blank at its start.
bool IsUsableAddress(std::string_view address);

// How long a stream download may go without data, and how often it is tried, before its task
// fails: in line with the HTTP client's stall limit, so a dead server ends a task in minutes.
struct TransferLimits {
    int stallSeconds = 60;
    int tries = 3;
    // How long the queue waits when a download is refused for the access rate (HTTP 429) and no
    // answer said how long.
    int rateLimitSeconds = 60;
    // The most bytes a second this one download may take; 0: no limit.
    std::int64_t bytesPerSecond = 0;
};

// The most connections one file is fetched over.
inline constexpr int kMaxConnections = 16;

// wget resuming `address` into `output`, with the progress bar on its output in the C locale.
// `referer` empty leaves the Referer header out (mirror files). The address (which may carry a
// cookie) reaches wget on its standard input, never among the arguments that everyone can list.
ProcessCommand WgetCommand(const std::string& wgetPath, const std::string& workingDirectory,
                           const std::string& address, const std::string& output,
                           const std::string& referer, const TransferLimits& limits = {});

// aria2c fetching `address` over `connections` connections into `folder`/`fileName`, resumable
// through its control file `fileName`.aria2, without pre-allocation, with the same headers as
// wget. The address and the file name reach it on its standard input (an input file), as with
// wget; a file name holds no line break, since it is made from a CID.
ProcessCommand Aria2cCommand(const std::string& aria2cPath, const std::string& workingDirectory,
                             const std::string& address, const std::string& folder,
                             const std::string& fileName, const std::string& referer,
                             int connections, const TransferLimits& limits = {},
                             int ownerPid = CurrentProcessId());

// ffmpeg reading `inputs` in order, then `options`, writing `output`. Quiet, never reads stdin;
// its error messages are captured.
ProcessCommand FfmpegCommand(const std::string& ffmpegPath, const std::string& workingDirectory,
                             const std::vector<std::string>& inputs,
                             const std::vector<std::string>& options, const std::string& output);

// The join options: streams copied unchanged.
std::vector<std::string> CopyOptions();
// A soft subtitle: the SRT as one more input, stored as a mov_text stream.
std::vector<std::string> SoftSubtitleOptions(const std::string& srtPath);
// A burned-in subtitle: the video is encoded anew through the subtitles filter.
std::vector<std::string> HardSubtitleOptions(const std::string& srtPath);

// The filter "subtitles=filename=<path>", the path escaped for the option value and again for
// the filter graph, so quotes, colons, commas, brackets and backslashes stay part of it.
std::string SubtitleFilter(std::string_view srtPath);

}  // namespace ferrodot
