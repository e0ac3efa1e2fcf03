#pragma once

#include <optional>
#include <string>
#include <vector>

#include "download/episode_extras.h"
#include "download/task.h"
#include "service_client/answer_fields.h"
#include "service_client/parse_service.h"

namespace ferrodot {

// Everything one new task is made from, whoever queues it: the user, a subscribed season or a
// subscribed list. The `{}`s let a designated initializer leave fields out.
struct TaskParams {
    std::string episodeTitle{};
    std::string title{};
    std::string cid{};
    TaskOrigin origin = TaskOrigin::Manual;
    // Addresses of a stream answer, or ones the downloader resolves when the task starts.
    std::string videoUrl{};
    std::string audioUrl{};
    bool mirror = false;
    std::string subtitleUrl{};  // complete conversion address, or empty
    AddressSource source{};
    std::string avid{};
    int parts = 0;
    std::string listKey{};
    // With the episode's ids the task carries its extras: every subtitle language of
    // `subtitles`, its cover and chapters, its danmaku.
    std::optional<EpisodeIds> extrasOf{};
    std::vector<SubtitleEntry> subtitles{};
    bool toSimplified = false;
    // Where the media-library layout puts it, when it goes there.
    std::optional<LibraryEpisode> library{};
};

// The one place a task is made: the table's row for `params`.
[[nodiscard]] TaskRequest BuildTask(const ParseService& service, const TaskParams& params);

}  // namespace ferrodot
