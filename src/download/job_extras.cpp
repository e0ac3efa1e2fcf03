/*
 * Gathers a task's extras (further subtitles, cover, chapters, danmaku, description) around its
 * ffmpeg join. The Fetch methods write files and remember their paths in members, where an empty
 * path means that the extra is absent. Join and AddsToJoin read those members, so they must come
 * after fetching. Place comes after a good join and before CleanUp, which deletes the same files.
 * File changes run through the guard, and a false result means the task was stopped, not that an
 * extra failed.
 */
#include "download/job_extras.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/logger.h"
#include "app/settings_store.h"
#include "download/download_worker.h"
#include "download/file_names.h"
#include "media/chapters.h"
#include "media/danmaku_ass.h"
#include "media/picture.h"
#include "os/file_ops.h"
#include "os/paths.h"
#include "os/process.h"
#include "service_client/parse_service.h"

namespace ferrodot {
namespace {

// How long ffprobe may run before it is killed, so that a hanging probe cannot hold up the task.
constexpr auto kProbeTime = std::chrono::seconds(20);

}  // namespace

ExtrasWanted WantedExtras(const WorkerEnvironment& env, const std::string& format,
                          int subtitleMode) {
    const bool mkv = format == "mkv";
    ExtrasWanted wanted;
    wanted.coverAndChapters =
        mkv || (format == "mp4" && env.settings.Get(setting::kEmbedCoverAndChapters));
    wanted.danmaku = env.settings.Get(setting::kSaveDanmaku);
    // Mode 1 keeps subtitles as soft tracks, as Join shows; other modes have no use for further
    // languages.
    wanted.everySubtitle = mkv && subtitleMode == 1;
    return wanted;
}

std::optional<VideoProbe> ProbeVideo(const std::string& ffprobe, const std::string& file) {
    if (ffprobe.empty()) return std::nullopt;
    ProcessCommand command;
    command.program = ffprobe;
    command.captureOutput = true;
    // The first entry is the program's argv[0]. The csv options drop section names and put "x"
    // between fields, which gives the "1920x1080" form parsed below.
    command.args = {"ffprobe",
                    "-v",
                    "error",
                    "-select_streams",
                    "v:0",
                    "-show_entries",
                    "stream=width,height:format=duration",
                    "-of",
                    "csv=p=0:s=x",
                    file};
    auto child = ChildProcess::Start(command);
    if (!child) return std::nullopt;
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + kProbeTime;
    // Output is drained while waiting, since a child that fills its pipe would block and never
    // exit. The expected answer is two short lines, so more than 4096 bytes is treated as a failed
    // probe, like running out of time.
    while (!child->WaitFor(std::chrono::milliseconds(50))) {
        out += child->ReadOutput(std::chrono::milliseconds(0));
        if (std::chrono::steady_clock::now() > deadline || out.size() > 4096) {
            child->Kill();
            (void)child->Wait();  // reaps the killed probe; its code says nothing
            return std::nullopt;
        }
    }
    // Picks up what was written between the last read and the exit; the first empty read ends it.
    for (std::string rest; !(rest = child->ReadOutput(std::chrono::milliseconds(0))).empty();)
        out += rest;
    // "WIDTHxHEIGHT\nSECONDS\n"; the length may be "N/A".
    VideoProbe probe;
    if (std::sscanf(out.c_str(), "%dx%d", &probe.width, &probe.height) != 2 || probe.width <= 0 ||
        probe.height <= 0 || probe.width > 16384 || probe.height > 16384) {
        return std::nullopt;
    }
    // For "1920x1080\n1421.5\n" the break is at 9 and the length is read from 10. "N/A" does not
    // parse and leaves `seconds` at 0, while the size still counts. The isfinite test is needed
    // because %lf also accepts "inf" and "nan".
    const std::size_t line = out.find('\n');
    double seconds = 0;
    if (line != std::string::npos && std::sscanf(out.c_str() + line + 1, "%lf", &seconds) == 1 &&
        std::isfinite(seconds) && seconds > 0) {
        probe.seconds = seconds;
    }
    return probe;
}

JobExtras::JobExtras(const Task& task, const WorkerEnvironment& env, std::string dir, Guard guard)
    : task_(task), env_(env), dir_(std::move(dir)), guard_(std::move(guard)) {}

std::string JobExtras::File(const std::string& suffix) const {
    return JoinPath(dir_, task_.cid + suffix);
}

bool JobExtras::FetchSubtitles(const ExtrasWanted& wanted, const std::string& mainSrt) {
    if (!wanted.everySubtitle) return true;
    for (std::size_t k = 0; k < task_.extras.subtitles.size(); ++k) {
        const SubtitleSource& source = task_.extras.subtitles[k];
        // The task's own subtitle is fetched already.
        if (!mainSrt.empty() && source.address == task_.subtitleUrl) continue;
        // A language that cannot be fetched is skipped without a log entry, and the others go on.
        const std::optional<std::string> srt = env_.service.FetchSubtitleSrt(source.address);
        if (!srt) continue;
        // The index keeps the names apart even when two sources share a language.
        const std::string path = File(".tmp." + std::to_string(k) + ".srt");
        bool written = false;
        // Two results are kept apart here: the guard tells whether the write was allowed to run,
        // `written` whether it succeeded. Only the first ends the method.
        if (!guard_([&] { written = WriteWholeFileBytes(path, *srt); })) return false;
        if (written) subtitles_.push_back({path, source.lan, false});
    }
    return true;
}

bool JobExtras::FetchMedia(const ExtrasWanted& wanted, const std::string& videoFile) {
    const bool chapters = wanted.coverAndChapters && !task_.extras.mediaInfoUrl.empty();
    const bool danmaku = wanted.danmaku && !task_.extras.danmakuUrl.empty();
    // One probe serves both chapters and danmaku, and no process is started when neither is
    // wanted.
    const std::optional<VideoProbe> video =
        chapters || danmaku ? ProbeVideo(FindProgram("ffprobe", env_.programFolder), videoFile)
                            : std::nullopt;
    const double videoSeconds = video ? video->seconds : 0;
    if (chapters) {
        const Fetched<MediaDetails> details =
            env_.service.FetchMediaInfoWithReason(task_.extras.mediaInfoUrl);
        // Cover and chapters come from the same request, so its failure is logged for both.
        if (!details.value) {
            Missing("封面", details.why);
            Missing("章节", details.why);
        } else if (!FetchCover(details.value->cover)) {
            return false;
        }
        // A `videoSeconds` of 0 stands for an unknown length. Empty text means there are no
        // chapters to write, which is not logged as a failure.
        const std::string text =
            details.value ? FfmetadataChapters(details.value->chapters, videoSeconds) : "";
        if (!text.empty() && !Write(".tmp.chapters.txt", text, "章节", chapters_)) return false;
    }
    if (danmaku) {
        const auto comments = env_.service.FetchDanmakuWithReason(task_.extras.danmakuUrl);
        if (!comments.value) {
            Missing("弹幕", comments.why);
        } else {
            // Without a probe the layout keeps its default measures, so the danmaku is still
            // written.
            DanmakuLayout layout;
            if (video) {
                layout.width = video->width;
                layout.height = video->height;
                layout.videoSeconds = video->seconds;
            }
            if (!Write(".tmp.danmaku.ass", DanmakuToAss(*comments.value, layout), "弹幕", danmaku_))
                return false;
        }
    }
    return true;
}

bool JobExtras::FetchCover(const std::string& address) {
    if (address.empty()) {
        Missing("封面", "解析服务没有给出封面地址");
        return true;
    }
    const Fetched<std::string> picture = env_.service.FetchPictureWithReason(address);
    // The type is taken from the picture's bytes, not its address. Bytes that are no JPEG or PNG
    // count as a missing cover, and as `why` may then be empty the log gets a reason of its own.
    const auto extension = picture.value ? PictureExtension(*picture.value) : std::nullopt;
    if (!extension) {
        Missing("封面", picture.why.empty() ? "不是 JPEG 或 PNG 图片" : picture.why);
        return true;
    }
    return Write(".tmp.cover." + *extension, *picture.value, "封面", cover_);
}

bool JobExtras::Write(const std::string& suffix, const std::string& bytes, const char* what,
                      std::string& kept) {
    const std::string path = File(suffix);
    bool written = false;
    if (!guard_([&] { written = WriteWholeFileBytes(path, bytes); })) return false;
    if (written) {
        // `kept` is set only after a successful write, so a failed one leaves the path empty and
        // later steps pass over that extra.
        kept = path;
    } else {
        Missing(what, "无法写入 " + path);
    }
    return true;
}

void JobExtras::Missing(const char* what, const std::string& why) const {
    env_.logger.WriteLog("“" + task_.episodeTitle + "” 的" + what + "获取失败：" + why,
                         LogLevel::Warn);
}

JoinExtras JobExtras::Join(const std::string& format, int subtitleMode,
                           const std::string& mainSrt) const {
    JoinExtras join;
    // In mode 1 the task's own subtitle goes in first, as the track shown by default. Its language
    // is found by matching addresses and stays empty when no source matches.
    if (!mainSrt.empty() && subtitleMode == 1) {
        std::string lan;
        for (const SubtitleSource& source : task_.extras.subtitles) {
            if (source.address == task_.subtitleUrl) lan = source.lan;
        }
        join.subtitles.push_back({mainSrt, lan, true});
    }
    // In mode 2 the subtitle is drawn into the picture and does not become a track.
    if (!mainSrt.empty() && subtitleMode == 2) join.burnedSubtitle = mainSrt;
    join.subtitles.insert(join.subtitles.end(), subtitles_.begin(), subtitles_.end());
    // Without a subtitle of the task's own, the first other language is shown by default, so that
    // a soft-subtitled file does not start with none.
    if (!join.subtitles.empty() && !join.subtitles.front().shownByDefault && mainSrt.empty())
        join.subtitles.front().shownByDefault = true;
    if (format == "mkv") join.danmaku = danmaku_;
    join.cover = cover_;
    join.chapters = chapters_;
    return join;
}

bool JobExtras::AddsToJoin(const std::string& format) const {
    // The danmaku is not asked about: outside mkv it is never joined, only placed beside the
    // video.
    return format == "mkv" || !subtitles_.empty() || !cover_.empty() || !chapters_.empty();
}

bool JobExtras::Place() {
    const std::string name = SanitizeFileName(task_.episodeTitle);
    return guard_([&] {
        if (!danmaku_.empty()) {
            // A file of that name already there is the user's and stays; the cached one goes
            // with the cache.
            (void)MoveFileNoReplace(danmaku_, JoinPath(dir_, FitFileName(name, kDanmakuExtension)));
        }
        if (!task_.extras.nfo.empty()) {
            // An existing description is kept, and a failed write is ignored, so the result tells
            // only whether the task was stopped.
            const std::string target = JoinPath(dir_, FitFileName(name, "nfo"));
            // The description is an extra: the video is complete without it.
            if (!FileExists(target)) (void)WriteWholeFileBytes(target, task_.extras.nfo);
        }
    });
}

bool JobExtras::CleanUp() {
    return guard_([&] {
        // All removals share one guard call, so the stop is asked about once for the whole set.
        // The danmaku path is still set after Place has moved the file; if the move did not
        // happen, the cached copy is removed here.
        for (const SubtitleTrackFile& file : subtitles_) RemoveFile(file.path);
        for (const std::string* path : {&cover_, &chapters_, &danmaku_}) {
            if (!path->empty()) RemoveFile(*path);
        }
    });
}

}  // namespace ferrodot
