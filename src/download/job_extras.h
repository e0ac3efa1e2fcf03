#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "download/join_command.h"
#include "download/task.h"

namespace ferrodot {

class ParseService;
struct WorkerEnvironment;

// What the settings ask a join to add, read when the worker reaches its join.
struct ExtrasWanted {
    bool coverAndChapters = false;  // mkv always; mp4 when "嵌入封面和章节" is on
    bool danmaku = false;           // "保存弹幕": an .ass beside the video, in mkv also a track
    bool everySubtitle = false;     // soft subtitles in mkv: every language, not one
};
ExtrasWanted WantedExtras(const WorkerEnvironment& env, const std::string& format,
                          int subtitleMode);

// What ffprobe reads of a video file.
struct VideoProbe {
    int width = 0;  // of its first video stream
    int height = 0;
    double seconds = 0;  // its length; 0 when ffprobe cannot tell
};
// nullopt when ffprobe is missing or cannot tell the picture's size.
std::optional<VideoProbe> ProbeVideo(const std::string& ffprobe, const std::string& file);

// The extras of one running task. Everything is fetched into files named "{cid}.tmp.…" beside
// its streams (so that the cache cleaning takes what a stopped task left); a failure leaves
// that extra out and never the task, and a cover, chapters or danmaku that could not be had
// are told in the log with the reason. After a good join the danmaku
// and the description are placed beside the finished file; the rest is deleted with the other
// intermediate files.
class JobExtras {
  public:
    // Runs a file change unless the task has been stopped; false when it was.
    using Guard = std::function<bool(const std::function<void()>&)>;

    // `service` asks on behalf of the task: its requests end with the task's stop.
    JobExtras(const Task& task, const WorkerEnvironment& env, const ParseService& service,
              std::string dir, Guard guard);

    // The subtitles of every language besides `mainSrt` (the task's own subtitle file, already
    // fetched), when the settings want them.
    bool FetchSubtitles(const ExtrasWanted& wanted, const std::string& mainSrt);
    // Cover, chapters and danmaku; the danmaku is laid out for the picture of `videoFile`, and
    // both keep within its length.
    bool FetchMedia(const ExtrasWanted& wanted, const std::string& videoFile);

    // The join's extras for `subtitleMode` with the task's own subtitle `mainSrt` ("" when none).
    JoinExtras Join(const std::string& format, int subtitleMode, const std::string& mainSrt) const;

    // Whether the join needs the extras' form: always for mkv (which holds no mov_text), and
    // for mp4 once there is more than the task's own subtitle; otherwise the plain join stays.
    bool AddsToJoin(const std::string& format) const;

    // After a good join: "{name}.danmaku.ass" and "{name}.nfo" beside the finished file. A name
    // that exists is not replaced.
    bool Place();
    // Deletes the intermediate files of the extras.
    bool CleanUp();

  private:
    std::string File(const std::string& suffix) const;
    // The cover at `address` into its file; false only when the task was stopped.
    bool FetchCover(const std::string& address);
    // `bytes` into File(suffix), kept in `kept` once written; false only when stopped.
    bool Write(const std::string& suffix, const std::string& bytes, const char* what,
               std::string& kept);
    // The warning that `what` ("封面", "章节", "弹幕") could not be had, and why.
    void Missing(const char* what, const std::string& why) const;

    const Task& task_;
    const WorkerEnvironment& env_;
    const ParseService& service_;
    std::string dir_;
    Guard guard_;
    std::vector<SubtitleTrackFile> subtitles_;  // of the other languages
    std::string cover_;
    std::string chapters_;
    std::string danmaku_;
};

}  // namespace ferrodot
