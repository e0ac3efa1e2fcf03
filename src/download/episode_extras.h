#pragma once

#include <string>
#include <vector>

#include "download/task.h"
#include "service_client/answer_fields.h"
#include "service_client/media_answers.h"
#include "service_client/parse_service.h"

namespace ferrodot {

class Logger;

// The conversion address of each subtitle language of `subtitles` that has an address.
std::vector<SubtitleSource> SubtitleSources(const ParseService& service,
                                            const std::vector<SubtitleEntry>& subtitles,
                                            bool traditionalToSimplified);

// The extras every queued episode carries: the conversion address of each subtitle language it
// has, and the addresses of its cover and chapters and of its danmaku. Whether a download uses
// them is the settings' matter when it runs.
TaskExtras EpisodeExtras(const ParseService& service, const std::vector<SubtitleEntry>& subtitles,
                         bool traditionalToSimplified, const EpisodeIds& ids);

// One episode of a season as the media-library layout names and describes it.
struct LibraryEpisode {
    std::string seriesTitle;
    SeriesDetails series;
    std::string seasonId;
    int episode = 1;  // from 1
    std::string name;
    std::string aired;
    std::string cid;
};

// Puts a task into the layout: its folder "<Title> (<Year>)/Season 01", its episode title
// "<Title> - S01E03 - <name>" and its description, the name without the title in front.
void PlaceInLibrary(TaskRequest& request, const LibraryEpisode& episode);

// The path at which the layout keeps an episode's finished file.
std::string LibraryEpisodePath(const std::string& saveFolder, const LibraryEpisode& episode,
                               const std::string& format);

// The series folder of the layout under `saveFolder`, with tvshow.nfo, poster and fanart. A
// cover that could not be had is told in `logger` with the reason.
[[nodiscard]] bool WriteLibrarySeries(const ParseService& service, Logger& logger,
                                      const std::string& saveFolder, const std::string& seriesTitle,
                                      const SeriesDetails& series, const std::string& seasonId);

}  // namespace ferrodot
