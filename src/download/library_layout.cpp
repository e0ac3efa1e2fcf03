#include "download/library_layout.h"

#include <cstdio>

#include "download/file_names.h"
#include "media/picture.h"
#include "os/atomic_file.h"
#include "os/paths.h"

namespace ferrodot {
namespace {

// At least two digits, as media servers read them; a 100th episode gets three.
std::string TwoDigits(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

}  // namespace

std::string SeriesFolderName(std::string_view title, int year) {
    std::string name(title);
    if (year > 0) name += " (" + std::to_string(year) + ")";
    return SanitizeFileName(name);
}

LibraryPlace LibraryEpisodePlace(std::string_view title, int year, int season, int episode,
                                 std::string_view episodeName) {
    LibraryPlace place;
    place.folder = SeriesFolderName(title, year) + "/Season " + TwoDigits(season);
    place.fileTitle = std::string(title) + " - S" + TwoDigits(season) + "E" + TwoDigits(episode);
    if (!episodeName.empty()) place.fileTitle += " - " + std::string(episodeName);
    return place;
}

bool WriteSeriesFiles(const std::string& seriesFolder, const ShowDescription& show,
                      const std::string& coverUrl, const PictureFetcher& fetchPicture) {
    if (!CreateDirectories(seriesFolder)) return false;
    const std::string nfoPath = JoinPath(seriesFolder, "tvshow.nfo");
    const std::string nfo = ShowNfo(show);
    const bool nfoWritten = ReadWholeFile(nfoPath) == nfo || WriteFileAtomically(nfoPath, nfo);

    auto anyExists = [&](const char* base) {
        return FileExists(JoinPath(seriesFolder, std::string(base) + ".jpg")) ||
               FileExists(JoinPath(seriesFolder, std::string(base) + ".png"));
    };
    if (coverUrl.empty() || !fetchPicture || (anyExists("poster") && anyExists("fanart")))
        return nfoWritten;
    const std::optional<std::string> cover = fetchPicture(coverUrl);
    const std::optional<std::string> extension =
        cover ? PictureExtension(*cover) : std::optional<std::string>();
    if (!extension) return nfoWritten;
    for (const char* base : {"poster", "fanart"}) {
        // A picture that could not be written is missing, so the next write tries it again.
        if (!anyExists(base))
            (void)WriteFileAtomically(JoinPath(seriesFolder, std::string(base) + "." + *extension),
                                      *cover);
    }
    return nfoWritten;
}

}  // namespace ferrodot
