#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// One subtitle language a task may embed: its tag and its complete conversion address.
struct SubtitleSource {
    std::string lan;  // "zh-Hans", "en-US", ...
    std::string address;

    bool operator==(const SubtitleSource&) const = default;
};

// What a task may add to its file and folder beyond the streams. All of it is optional: an
// empty field adds nothing, and a failure to get any of it never fails the task.
struct TaskExtras {
    // Relative to the save folder, "/"-separated, each part sanitised; replaces the title folder
    // of the folder options (the media-library layout).
    std::string folder{};
    std::vector<SubtitleSource> subtitles{};  // every language of the video, for mkv
    std::string mediaInfoUrl{};               // the service's cover and chapters of the video
    std::string danmakuUrl{};                 // the service's danmaku of the video
    std::string nfo{};                        // written as "{name}.nfo" beside the finished file

    bool operator==(const TaskExtras&) const = default;
};

}  // namespace ferrodot
