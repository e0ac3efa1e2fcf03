#include "download/job_extras.h"

#include <chrono>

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

constexpr auto kProbeTime = std::chrono::seconds(20);

}  // namespace

ExtrasWanted WantedExtras(const WorkerEnvironment& env, const std::string& format,
                          int subtitleMode) {
    const bool mkv = format == "mkv";
    ExtrasWanted wanted;
    wanted.coverAndChapters =
        mkv || (format == "mp4" && env.settings.Get(setting::kEmbedCoverAndChapters));
    wanted.danmaku = env.settings.Get(setting::kSaveDanmaku);
    wanted.everySubtitle = mkv && subtitleMode == 1;
    return wanted;
}

std::optional<std::pair<int, int>> ProbeVideoSize(const std::string& ffprobe,
                                                  const std::string& file) {
    if (ffprobe.empty()) return std::nullopt;
    ProcessCommand command;
    command.program = ffprobe;
    command.captureOutput = true;
    command.args = {"ffprobe",
                    "-v",
                    "error",
                    "-select_streams",
                    "v:0",
                    "-show_entries",
                    "stream=width,height",
                    "-of",
                    "csv=p=0:s=x",
                    file};
    auto child = ChildProcess::Start(command);
    if (!child) return std::nullopt;
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + kProbeTime;
    while (!child->WaitFor(std::chrono::milliseconds(50))) {
        out += child->ReadOutput(std::chrono::milliseconds(0));
        if (std::chrono::steady_clock::now() > deadline || out.size() > 4096) {
            child->Kill();
            (void)child->Wait();  // reaps the killed probe; its code says nothing
            return std::nullopt;
        }
    }
    for (std::string rest; !(rest = child->ReadOutput(std::chrono::milliseconds(0))).empty();)
        out += rest;
    int width = 0;
    int height = 0;
    if (std::sscanf(out.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
        width > 16384 || height > 16384) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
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
        const std::optional<std::string> srt = env_.service.FetchSubtitleSrt(source.address);
        if (!srt) continue;
        const std::string path = File(".tmp." + std::to_string(k) + ".srt");
        bool written = false;
        if (!guard_([&] { written = WriteWholeFileBytes(path, *srt); })) return false;
        if (written) subtitles_.push_back({path, source.lan, false});
    }
    return true;
}

bool JobExtras::FetchMedia(const ExtrasWanted& wanted, const std::string& videoFile) {
    if (wanted.coverAndChapters && !task_.extras.mediaInfoUrl.empty()) {
        const std::optional<MediaDetails> details =
            env_.service.FetchMediaInfo(task_.extras.mediaInfoUrl);
        const std::optional<std::string> picture = details && !details->cover.empty()
                                                       ? env_.service.FetchPicture(details->cover)
                                                       : std::nullopt;
        if (const auto extension = picture ? PictureExtension(*picture) : std::nullopt) {
            const std::string path = File(".tmp.cover." + *extension);
            bool written = false;
            if (!guard_([&] { written = WriteWholeFileBytes(path, *picture); })) return false;
            if (written) cover_ = path;
        }
        const std::string chapters = details ? FfmetadataChapters(details->chapters) : "";
        if (!chapters.empty()) {
            const std::string path = File(".tmp.chapters.txt");
            bool written = false;
            if (!guard_([&] { written = WriteWholeFileBytes(path, chapters); })) return false;
            if (written) chapters_ = path;
        }
    }
    if (wanted.danmaku && !task_.extras.danmakuUrl.empty()) {
        const auto comments = env_.service.FetchDanmaku(task_.extras.danmakuUrl);
        if (comments) {
            DanmakuLayout layout;
            const std::string ffprobe = FindProgram("ffprobe", env_.programFolder);
            if (const auto size = ProbeVideoSize(ffprobe, videoFile)) {
                layout.width = size->first;
                layout.height = size->second;
            }
            const std::string path = File(".tmp.danmaku.ass");
            bool written = false;
            if (!guard_(
                    [&] { written = WriteWholeFileBytes(path, DanmakuToAss(*comments, layout)); }))
                return false;
            if (written) danmaku_ = path;
        }
    }
    return true;
}

JoinExtras JobExtras::Join(const std::string& format, int subtitleMode,
                           const std::string& mainSrt) const {
    JoinExtras join;
    if (!mainSrt.empty() && subtitleMode == 1) {
        std::string lan;
        for (const SubtitleSource& source : task_.extras.subtitles) {
            if (source.address == task_.subtitleUrl) lan = source.lan;
        }
        join.subtitles.push_back({mainSrt, lan, true});
    }
    if (!mainSrt.empty() && subtitleMode == 2) join.burnedSubtitle = mainSrt;
    join.subtitles.insert(join.subtitles.end(), subtitles_.begin(), subtitles_.end());
    if (!join.subtitles.empty() && !join.subtitles.front().shownByDefault && mainSrt.empty())
        join.subtitles.front().shownByDefault = true;
    if (format == "mkv") join.danmaku = danmaku_;
    join.cover = cover_;
    join.chapters = chapters_;
    return join;
}

bool JobExtras::AddsToJoin(const std::string& format) const {
    return format == "mkv" || !subtitles_.empty() || !cover_.empty() || !chapters_.empty();
}

bool JobExtras::Place() {
    const std::string name = SanitizeFileName(task_.episodeTitle);
    return guard_([&] {
        if (!danmaku_.empty()) {
            // A file of that name already there is the user's and stays; the cached one goes
            // with the cache.
            (void)MoveFileNoReplace(danmaku_, JoinPath(dir_, FitFileName(name, "danmaku.ass")));
        }
        if (!task_.extras.nfo.empty()) {
            const std::string target = JoinPath(dir_, FitFileName(name, "nfo"));
            // The description is an extra: the video is complete without it.
            if (!FileExists(target)) (void)WriteWholeFileBytes(target, task_.extras.nfo);
        }
    });
}

bool JobExtras::CleanUp() {
    return guard_([&] {
        for (const SubtitleTrackFile& file : subtitles_) DeleteFile(file.path);
        for (const std::string* path : {&cover_, &chapters_, &danmaku_}) {
            if (!path->empty()) DeleteFile(*path);
        }
    });
}

}  // namespace ferrodot
