/*
 * Turns stream files and optional extras into ffmpeg's input list and option list. Options name an
 * input by its position, so both lists grow together: streams first, then subtitles, chapters and,
 * outside mkv, the cover.
 */
#include "download/join_command.h"

#include "download/download_commands.h"
#include "media/language_tag.h"

namespace ferrodot {
namespace {

std::string CoverMimeType(const std::string& path) {
    return path.ends_with(".png") ? "image/png" : "image/jpeg";
}

}  // namespace

JoinArguments ExtrasJoin(const std::vector<std::string>& streams, const std::string& format,
                         const JoinExtras& extras) {
    const bool mkv = format == "mkv";
    JoinArguments join;
    std::vector<std::string>& o = join.options;
    // Gives the input's number as ffmpeg counts, from 0: the second path added returns "1".
    auto input = [&join](const std::string& path) {
        join.inputs.push_back(path);
        return std::to_string(join.inputs.size() - 1);
    };

    for (const std::string& stream : streams) {
        const std::string index = input(stream);
        // The ? makes a map optional, so a file with only sound or only picture does not fail the
        // join.
        o.insert(o.end(), {"-map", index + ":v?", "-map", index + ":a?"});
    }
    int subtitleTrack = 0;
    auto subtitle = [&](const std::string& path, const std::string& language,
                        const std::string& title, bool shown) {
        o.insert(o.end(), {"-map", input(path)});
        // Counts the output's subtitle tracks, not inputs: after two streams the first subtitle is
        // input 2 but track 0.
        const std::string track = std::to_string(subtitleTrack++);
        o.insert(o.end(),
                 {"-metadata:s:s:" + track, "language=" + language, "-metadata:s:s:" + track,
                  "title=" + title, "-disposition:s:" + track, shown ? "default" : "0"});
    };
    for (const SubtitleTrackFile& file : extras.subtitles)
        subtitle(file.path, ContainerLanguage(file.lan), file.lan, file.shownByDefault);
    if (mkv && !extras.danmaku.empty()) subtitle(extras.danmaku, "und", "弹幕", false);
    if (!extras.chapters.empty()) o.insert(o.end(), {"-map_chapters", input(extras.chapters)});

    if (extras.burnedSubtitle.empty()) {
        o.insert(o.end(), {"-c", "copy"});
    } else {
        // Only the picture is drawn anew; the sound is copied.
        o.insert(o.end(), {"-filter:v:0", SubtitleFilter(extras.burnedSubtitle), "-c:a", "copy"});
    }
    // Must come after "-c copy": ffmpeg applies the last matching codec option.
    if (subtitleTrack > 0) o.insert(o.end(), {"-c:s", mkv ? "copy" : "mov_text"});

    if (!extras.cover.empty()) {
        if (mkv) {
            const std::string name = extras.cover.ends_with(".png") ? "cover.png" : "cover.jpg";
            o.insert(o.end(), {"-attach", extras.cover, "-metadata:s:t",
                               "mimetype=" + CoverMimeType(extras.cover), "-metadata:s:t",
                               "filename=" + name});
        } else {
            // v:1 is the output's second video stream, so the cover is mapped after the picture;
            // its own copy spares it encoding when a subtitle is burned in.
            o.insert(o.end(), {"-map", input(extras.cover), "-c:v:1", "copy", "-disposition:v:1",
                               "attached_pic"});
        }
    }
    return join;
}

}  // namespace ferrodot
