/*
 * Prepares what goes with an episode besides its streams, and fits episodes and series into the
 * media-library layout. EpisodeExtras builds a fresh set of addresses, and PlaceInLibrary then
 * fills in the folder, title and description on the request. Assigning new extras to a request
 * after it was placed would wipe that folder and description. The series files are written
 * separately, under the same save folder.
 */
#include "download/episode_extras.h"

#include "app/logger.h"
#include "download/file_names.h"
#include "download/library_layout.h"
#include "media/nfo.h"

namespace ferrodot {

std::vector<SubtitleSource> SubtitleSources(const ParseService& service,
                                            const std::vector<SubtitleEntry>& subtitles,
                                            bool traditionalToSimplified) {
    std::vector<SubtitleSource> sources;
    for (const SubtitleEntry& entry : subtitles) {
        if (entry.subtitleUrl.empty()) continue;
        sources.push_back({entry.lan, service.SubtitleSrt(entry.subtitleUrl, entry.lan,
                                                          traditionalToSimplified)});
    }
    return sources;
}

TaskExtras EpisodeExtras(const ParseService& service, const std::vector<SubtitleEntry>& subtitles,
                         bool traditionalToSimplified, const EpisodeIds& ids) {
    TaskExtras extras;
    extras.subtitles = SubtitleSources(service, subtitles, traditionalToSimplified);
    // Both addresses need the cid, so without one they stay empty while the subtitles are still
    // kept.
    if (!ids.cid.empty()) {
        extras.mediaInfoUrl = service.MediaInfoAddress(ids);
        extras.danmakuUrl = service.DanmakuAddress(ids.cid);
    }
    return extras;
}

// Overwrites the title, the folder and the description and leaves the request's other extras
// alone. The season is fixed at 1 here and in the description, and the two must agree.
void PlaceInLibrary(TaskRequest& request, const LibraryEpisode& episode) {
    const LibraryPlace place = LibraryEpisodePlace(episode.seriesTitle, episode.series.year, 1,
                                                   episode.episode, episode.name);
    request.extras.folder = place.folder;
    request.episodeTitle = place.fileTitle;
    request.extras.nfo =
        EpisodeNfo({.title = std::string(EpisodeOwnName(episode.seriesTitle, episode.name)),
                    .showTitle = episode.seriesTitle,
                    .season = 1,
                    .episode = episode.episode,
                    .plot = "",
                    .aired = episode.aired,
                    .cid = episode.cid});
}

// Passes LibraryEpisodePlace the same arguments as PlaceInLibrary. If one of them changed alone,
// this path would no longer match the folder and title given to the task.
std::string LibraryEpisodePath(const std::string& saveFolder, const LibraryEpisode& episode,
                               const std::string& format) {
    const LibraryPlace place = LibraryEpisodePlace(episode.seriesTitle, episode.series.year, 1,
                                                   episode.episode, episode.name);
    return JoinPath(JoinPath(saveFolder, place.folder), OutputFileName(place.fileTitle, format));
}

bool WriteLibrarySeries(const ParseService& service, Logger& logger, const std::string& saveFolder,
                        const std::string& seriesTitle, const SeriesDetails& series,
                        const std::string& seasonId) {
    const ShowDescription show{.title = seriesTitle,
                               .plot = series.plot,
                               .year = series.year,
                               .premiered = series.premiered,
                               .seasonId = seasonId};
    // Captures this function's parameters by reference, so it must not be kept beyond the call
    // below.
    const PictureFetcher fetch = [&](const std::string& url) {
        Fetched<std::string> picture = service.FetchPictureWithReason(url);
        if (!picture.value) {
            logger.WriteLog("“" + seriesTitle + "” 的海报获取失败：" + picture.why, LogLevel::Warn);
        }
        // A member of a local is not moved by a plain return, so the move spares a copy of the
        // picture. A failed fetch passes on its empty value after the warning.
        return std::move(picture.value);
    };
    return WriteSeriesFiles(JoinPath(saveFolder, SeriesFolderName(seriesTitle, series.year)), show,
                            series.cover, fetch);
}

}  // namespace ferrodot
