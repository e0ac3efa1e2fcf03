/*
 * Estimates the download size of a whole batch by asking the servers about a few of its tasks.
 * ExpectedBytes walks the list, TaskBytes adds up the streams of one task, and ContentLength sends
 * the HEAD request for one address. A missing size travels up as nullopt, so a task counts towards
 * the average with its full size or not at all.
 */
#include "download/expected_size.h"

#include <charconv>
#include <cstdio>

#include "download/download_commands.h"
#include "net/ascii_text.h"
#include "net/http_client.h"
#include "net/http_headers.h"

namespace ferrodot {

namespace {

constexpr int kTasksAsked = 3;

// Both streams of a task, or its one mirror file.
std::optional<std::uint64_t> TaskBytes(HttpClient& http, const TaskRequest& task,
                                       const std::string& referer, const std::stop_token& stop,
                                       long timeoutSeconds) {
    // A mirror file is asked for without a Referer.
    const std::optional<std::uint64_t> video = ContentLength(
        http, task.videoUrl, task.mirror ? std::string() : referer, stop, timeoutSeconds);
    if (!video || task.mirror) return video;
    const std::optional<std::uint64_t> audio =
        ContentLength(http, task.audioUrl, referer, stop, timeoutSeconds);
    // The video's size alone would pull the average down, so half an answer counts as none.
    if (!audio) return std::nullopt;
    return *video + *audio;
}

}  // namespace

std::optional<std::uint64_t> ContentLength(HttpClient& http, const std::string& address,
                                           const std::string& referer, const std::stop_token& stop,
                                           long timeoutSeconds) {
    if (!IsUsableAddress(address) || stop.stop_requested()) return std::nullopt;
    HttpRequestOptions options;
    options.url = address;
    options.method = 2;  // HEAD
    options.timeoutSeconds = timeoutSeconds;
    options.stop = stop;
    options.extraHeaders = std::string("User-Agent: ") + kDownloadUserAgent;
    if (!referer.empty()) options.extraHeaders += "\r\nReferer: " + referer;
    const HttpResponse response = http.Fetch(options);
    if (!response.Ok()) return std::nullopt;
    for (const std::string& line : HeaderLines(response.headers)) {
        if (!StartsWithNoCase(line, "content-length:")) continue;
        // 15 is the length of "content-length:".
        std::string_view value = std::string_view(line).substr(15);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        std::uint64_t bytes = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
        // A zero, a value that is no number or one too big for 64 bits is passed over, and the
        // search goes on to the next header line.
        if (error == std::errc() && bytes > 0) return bytes;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ExpectedBytes(HttpClient& http, const std::vector<TaskRequest>& tasks,
                                           const std::string& referer, const std::stop_token& stop,
                                           long timeoutSeconds) {
    std::uint64_t known = 0;
    int answered = 0;
    for (std::size_t i = 0; i < tasks.size() && answered < kTasksAsked; ++i) {
        // A stop seen here discards the sizes already gathered.
        if (stop.stop_requested()) return std::nullopt;
        // Tasks without a size are skipped once another has answered: if the first two fail and
        // the third answers, the fourth and fifth are asked too.
        if (const std::optional<std::uint64_t> bytes =
                TaskBytes(http, tasks[i], referer, stop, timeoutSeconds)) {
            known += *bytes;
            ++answered;
        }
        // Servers that give no sizes for the first tasks will not for the rest either.
        if (answered == 0 && i + 1 >= static_cast<std::size_t>(kTasksAsked)) break;
    }
    if (answered == 0) return std::nullopt;
    // Dividing first keeps the intermediate value small and drops the remainder: 1000 bytes from 3
    // answers over 10 tasks gives 3330.
    return known / static_cast<std::uint64_t>(answered) * tasks.size();
}

std::string SizeText(std::uint64_t bytes) {
    char text[32];
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // The switch comes at 1000 MB though a GB is 1024 MB, so exactly 1000 MB reads "1.0 GB".
    if (mb < 1000.0)
        std::snprintf(text, sizeof text, "%.0f MB", mb);
    else
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024.0);
    return text;
}

}  // namespace ferrodot
