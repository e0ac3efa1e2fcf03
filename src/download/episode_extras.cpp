#include "download/episode_extras.h"

#include "download/file_names.h"
#include "download/library_layout.h"
#include "media/nfo.h"

namespace ferrodot {

TaskExtras EpisodeExtras(const ParseService& service, const std::vector<SubtitleEntry>& subtitles,
                         bool traditionalToSimplified, const EpisodeIds& ids) {
    TaskExtras extras;
    for (const SubtitleEntry& entry : subtitles) {
        if (entry.subtitleUrl.empty()) continue;
        extras.subtitles.push_back({entry.lan, service.SubtitleSrt(entry.subtitleUrl, entry.lan,
                                                                   traditionalToSimplified)});
    }
    if (!ids.cid.empty()) {
        extras.mediaInfoUrl = service.MediaInfoAddress(ids);
        extras.danmakuUrl = service.DanmakuAddress(ids.cid);
    }
    return extras;
}

void PlaceInLibrary(TaskRequest& request, const LibraryEpisode& episode) {
    const LibraryPlace place = LibraryEpisodePlace(episode.seriesTitle, episode.series.year, 1,
                                                   episode.episode, episode.name);
    request.extras.folder = place.folder;
    request.episodeTitle = place.fileTitle;
    request.extras.nfo = EpisodeNfo({.title = episode.name,
                                     .showTitle = episode.seriesTitle,
                                     .season = 1,
                                     .episode = episode.episode,
                                     .plot = "",
                                     .aired = episode.aired,
                                     .cid = episode.cid});
}

std::string LibraryEpisodePath(const std::string& saveFolder, const LibraryEpisode& episode,
                               const std::string& format) {
    const LibraryPlace place = LibraryEpisodePlace(episode.seriesTitle, episode.series.year, 1,
                                                   episode.episode, episode.name);
    return JoinPath(JoinPath(saveFolder, place.folder), OutputFileName(place.fileTitle, format));
}

bool WriteLibrarySeries(const ParseService& service, const std::string& saveFolder,
                        const std::string& seriesTitle, const SeriesDetails& series,
                        const std::string& seasonId, const std::string& premiered) {
    const ShowDescription show{.title = seriesTitle,
                               .plot = series.plot,
                               .year = series.year,
                               .premiered = premiered,
                               .seasonId = seasonId};
    return WriteSeriesFiles(
        JoinPath(saveFolder, SeriesFolderName(seriesTitle, series.year)), show, series.cover,
        [&service](const std::string& url) { return service.FetchPicture(url); });
}

}  // namespace ferrodot
