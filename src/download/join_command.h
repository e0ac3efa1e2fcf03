#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// A subtitle file that goes into the joined file as a track of its own.
struct SubtitleTrackFile {
    std::string path;
    std::string lan;  // the site's tag, "zh-Hans"; stored as the track's language and title
    bool shownByDefault = false;
};

// Everything a join puts into its output beyond the downloaded streams. Paths are absolute.
struct JoinExtras {
    std::vector<SubtitleTrackFile> subtitles{};  // soft subtitles
    std::string burnedSubtitle{};                // an SRT drawn into the picture instead
    std::string danmaku{};   // an ASS script as a track that is off by default (mkv only)
    std::string cover{};     // a JPEG or PNG: attachment in mkv, attached picture in mp4
    std::string chapters{};  // an ffmpeg metadata file of chapters

    bool Empty() const {
        return subtitles.empty() && burnedSubtitle.empty() && danmaku.empty() && cover.empty() &&
               chapters.empty();
    }
};

// What ffmpeg reads and does.
struct JoinArguments {
    std::vector<std::string> inputs;
    std::vector<std::string> options;
};

// The join of `streams` (a video and an audio stream, or one file holding both) with `extras`
// into `format`: every input mapped explicitly, streams copied unless a subtitle is burned in,
// subtitles as mov_text in mp4 and unchanged in mkv, each with its language, the first shown by
// default unless none is marked, the danmaku track never shown by default.
JoinArguments ExtrasJoin(const std::vector<std::string>& streams, const std::string& format,
                         const JoinExtras& extras);

}  // namespace ferrodot
