#include "download/library_layout.h"

#include <cstdio>

#include "download/file_names.h"
#include "media/picture.h"
#include "net/text_encoding.h"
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

// The length of the separator `text` starts with, 0 when it starts with none.
std::size_t SeparatorLength(std::string_view text) {
    static constexpr std::string_view kSeparators[] = {
        " ", "\t", "-",  "_",  ":",  "|",  "~", "\u3000" /* ideographic space */, "：", "·", "・",
        "—", "–",  "－", "｜", "～", "、", "，"};
    for (std::string_view separator : kSeparators) {
        if (text.starts_with(separator)) return separator.size();
    }
    return 0;
}

}  // namespace

std::string_view EpisodeOwnName(std::string_view title, std::string_view episodeName) {
    if (title.empty() || !episodeName.starts_with(title)) return episodeName;
    std::string_view rest = episodeName.substr(title.size());
    if (SeparatorLength(rest) == 0) return episodeName;
    while (const std::size_t length = SeparatorLength(rest)) rest.remove_prefix(length);
    return rest.empty() ? episodeName : rest;
}

std::string SeriesFolderName(std::string_view title, int year) {
    const std::string suffix = year > 0 ? " (" + std::to_string(year) + ")" : "";
    // Sanitised whole (". (2020)" is a good name), then the title gives way to the year, which
    // media servers match the series by.
    std::string name = SanitizeFileName(std::string(title) + suffix);
    name.resize(name.size() - suffix.size());
    return FitName(name, suffix);
}

LibraryPlace LibraryEpisodePlace(std::string_view title, int year, int season, int episode,
                                 std::string_view episodeName) {
    LibraryPlace place;
    place.folder = SeriesFolderName(title, year) + "/Season " + TwoDigits(season);
    // Short enough that no ending of the episode's files cuts it: the number survives a long
    // title, and the video and the files beside it share one base name.
    const std::size_t room = kMaxFileNameBytes - kLongestEpisodeEnding;
    const std::string number = " - S" + TwoDigits(season) + "E" + TwoDigits(episode);
    place.fileTitle = std::string(Utf8Prefix(title, room - number.size())) + number;
    const std::string_view name = EpisodeOwnName(title, episodeName);
    if (!name.empty()) place.fileTitle += " - " + std::string(name);
    place.fileTitle.resize(Utf8Prefix(place.fileTitle, room).size());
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
