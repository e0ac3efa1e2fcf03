#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "download/task.h"

namespace ferrodot {

class HttpClient;

// How long one size request may take.
inline constexpr long kSizeProbeSeconds = 10;

// The size the server gives for `address` when asked with a HEAD request as the downloader would
// ask (its user agent, `referer` unless empty); nullopt when it gives none. A stop of `stop` ends
// the request at once.
std::optional<std::uint64_t> ContentLength(HttpClient& http, const std::string& address,
                                           const std::string& referer,
                                           const std::stop_token& stop = {},
                                           long timeoutSeconds = kSizeProbeSeconds);

// The bytes the files of `tasks` will take, from the sizes of the first few tasks whose servers
// give them, taken for each task; nullopt when none does. Episodes of one work are alike in
// size, so a few questions serve for a whole season. A stop ends the questions at once (nullopt).
std::optional<std::uint64_t> ExpectedBytes(HttpClient& http, const std::vector<TaskRequest>& tasks,
                                           const std::string& referer,
                                           const std::stop_token& stop = {},
                                           long timeoutSeconds = kSizeProbeSeconds);

// "812 MB", "1.5 GB".
std::string SizeText(std::uint64_t bytes);

}  // namespace ferrodot
