#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "media/nfo.h"

namespace ferrodot {

// The media-library layout of a season:
//   "<Title> (<Year>)/Season 01/<Title> - S01E03 - <episode name>.<fmt>"
// with tvshow.nfo, poster and fanart in the series folder and an .nfo beside each episode.
// Names are sanitised as every file name of a download is.

// "<Title> (<Year>)", or "<Title>" when the year is not known.
std::string SeriesFolderName(std::string_view title, int year);

// An episode's name without the show's title in front: under "猫和老鼠 旧版" the name
// "猫和老鼠 旧版 第13话 追逐" is "第13话 追逐". The title counts only when a separator (a
// space, a dash, a colon, ...) follows it; a name that is the title alone stays as it is.
std::string_view EpisodeOwnName(std::string_view title, std::string_view episodeName);

// Where one episode goes.
struct LibraryPlace {
    std::string folder;     // relative to the save folder: "<Title> (<Year>)/Season 01"
    std::string fileTitle;  // "<Title> - S01E03 - <name>", the task's episode title, the
                            // name without the title in front (EpisodeOwnName)
};
LibraryPlace LibraryEpisodePlace(std::string_view title, int year, int season, int episode,
                                 std::string_view episodeName);

// Fetches a picture's bytes, nullopt on failure.
using PictureFetcher = std::function<std::optional<std::string>(const std::string& url)>;

// The files of a series folder (created when missing): tvshow.nfo, rewritten when it differs,
// and poster and fanart from the cover when they are missing. Gives false when tvshow.nfo could
// not be written; a cover that cannot be fetched only leaves the pictures out.
[[nodiscard]] bool WriteSeriesFiles(const std::string& seriesFolder, const ShowDescription& show,
                                    const std::string& coverUrl,
                                    const PictureFetcher& fetchPicture);

}  // namespace ferrodot
