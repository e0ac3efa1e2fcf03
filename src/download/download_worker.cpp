#include "download/download_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "app/clock.h"
#include "app/main_options.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
#include "download/aria2c_progress.h"
#include "download/download_commands.h"
#include "download/download_progress.h"
#include "download/downloader_choice.h"
#include "download/file_names.h"
#include "download/wget_progress.h"
#include "os/file_ops.h"
#include "os/process.h"
#include "service_client/parse_service.h"

namespace ferrodot {

namespace {

using namespace std::chrono_literals;

// Progress is redrawn at most this often while the downloads run; the end of a process wakes the
// worker at once.
constexpr auto kProgressInterval = 250ms;
constexpr auto kMergeInterval = 250ms;
constexpr const char* kAudioSuffix = ".audio.m4s";

std::string AbsoluteFolder(const std::string& folder) {
    std::error_code error;
    const auto path = folder.empty() ? std::filesystem::current_path(error)
                                     : std::filesystem::absolute(folder, error);
    return error ? folder : path.string();
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// One downloader process and what it has shown so far.
struct Download {
    TaskProcess which;
    std::unique_ptr<ChildProcess> child;
    std::unique_ptr<TransferProgress> progress = std::make_unique<WgetProgress>();
    std::optional<int> exitCode;

    int Percent() const { return progress->Percent(); }

    // Takes the output that has arrived and notices the end of the process.
    void Poll() {
        if (exitCode || !child) return;
        progress->Feed(child->ReadOutput(0ms));
        if (auto code = child->WaitFor(0ms)) {
            for (std::string rest; !(rest = child->ReadOutput(0ms)).empty();) progress->Feed(rest);
            progress->Finish();
            exitCode = code;
        }
    }
};

class Job {
  public:
    Job(WorkerLink link, const WorkerEnvironment& env) : link_(std::move(link)), env_(env) {}

    void Run() {
        startedAt_ = env_.clock.Now();
        if (!link_.Begin(startedAt_)) return;
        task_ = link_.task();
        if (PrepareFolder() && CheckAddresses() && SubtitleStep() && CheckExisting() &&
            Downloads() && CheckStreams() && Merge()) {
            Conclude();
        }
    }

  private:
    // Ends the task as failed at `step`; after a stop this writes nothing.
    bool Fail(FailedStep step) {
        link_.Finish(TaskState::Failed(step));
        return false;
    }
    bool SetPhase(TaskPhase phase) { return link_.SetState(TaskState::Of(phase)); }

    std::string Path(const std::string& name) const { return JoinPath(dir_, name); }
    std::string CidFile(const char* suffix) const { return Path(task_.cid + suffix); }
    std::string StreamName() const {
        return task_.cid + (task_.mirror ? ".mirror.mp4" : ".video.m4s");
    }
    std::string StreamFile() const { return Path(StreamName()); }
    std::string AudioFile() const { return CidFile(kAudioSuffix); }
    std::string SrtFile() const { return CidFile(".srt"); }
    std::string TempName() const { return task_.cid + ".tmp." + format_; }

    bool PrepareFolder() {
        const bool fromAutoTask = task_.origin == TaskOrigin::AutoTask;
        const bool perTitle =
            env_.settings.Get(fromAutoTask ? setting::kAutoTaskFolder : setting::kAutoFolder);
        dir_ = AbsoluteFolder(TaskFolder(env_.options.Get().saveFolder, task_.title, perTitle));
        bool made = false;
        if (!link_.UnlessStopped([&] {
                std::error_code error;
                std::filesystem::create_directories(dir_, error);
                made = std::filesystem::is_directory(dir_, error);
            })) {
            return false;
        }
        return made || Fail(FailedStep::CreateFolder);
    }

    // Addresses and the CID come from the service: anything that could turn into an option,
    // another protocol or a path outside the folder ends the task here.
    bool CheckAddresses() {
        const bool usable = IsUsableAddress(task_.videoUrl) &&
                            (task_.mirror || IsUsableAddress(task_.audioUrl)) &&
                            IsSafeCid(task_.cid);
        return usable || Fail(FailedStep::StreamAddress);
    }

    bool SubtitleStep() {
        options_ = CopyOptions();
        format_ = env_.options.Get().outputFormat;
        const int mode = env_.shared.SubtitleMode();
        if (mode <= 0 || task_.subtitleUrl.empty() || format_ != "mp4") return true;
        if (!SetPhase(TaskPhase::FetchingSubtitle)) return false;
        const std::optional<std::string> srt = env_.service.FetchSubtitleSrt(task_.subtitleUrl);
        if (link_.Stopped()) return false;
        if (!srt) return Fail(FailedStep::FetchSubtitle);
        bool written = false;
        if (!link_.UnlessStopped([&] { written = WriteWholeFileBytes(SrtFile(), *srt); })) {
            return false;
        }
        if (!written) return Fail(FailedStep::WriteSubtitle);
        if (mode == 1) options_ = SoftSubtitleOptions(SrtFile());
        if (mode == 2) options_ = HardSubtitleOptions(SrtFile());
        if (mode == 3) {
            const std::string target =
                Path(FitFileName(SanitizeFileName(task_.episodeTitle), "srt"));
            return link_.UnlessStopped([&] { GuardedMove(SrtFile(), target); });
        }
        return true;
    }

    bool CheckExisting() {
        finalPath_ = Path(OutputFileName(task_.episodeTitle, format_));
        return !PathExists(finalPath_) || Fail(FailedStep::OutputExists);
    }

    // Starts the downloader of one stream. aria2c resumes only from its own control file, so a
    // file it left is finished by aria2c even with one connection; without aria2c such a file
    // cannot be trusted beyond its first gap and starts again from nothing.
    void StartDownload(Download& d, const std::string& address, const std::string& name,
                       bool withReferer) {
        const std::string output = Path(name);
        const std::string referer = withReferer ? env_.siteUrl + "/" : "";
        const std::string control = output + ".aria2";
        const bool leftByAria2c = PathExists(control);
        std::string aria2c;
        if (connections_ > 1 || leftByAria2c)
            aria2c = env_.downloaders.FindAria2c(env_.programFolder);
        if (!aria2c.empty()) {
            d.progress = std::make_unique<Aria2cProgress>();
            d.child = ChildProcess::Start(Aria2cCommand(aria2c, env_.programFolder, address, dir_,
                                                        name, referer, connections_, env_.limits));
            return;
        }
        if (leftByAria2c) {
            DeleteFile(output);
            DeleteFile(control);
        }
        const std::string wget = FindProgram("wget", env_.programFolder);
        if (wget.empty()) return;
        d.child = ChildProcess::Start(
            WgetCommand(wget, env_.programFolder, address, output, referer, env_.limits));
    }

    // Kills and reaps the downloads this task started; the row no longer points at them.
    void DropDownloads() {
        for (Download* d : {&video_, &audio_}) {
            if (!d->child) continue;
            link_.Detach(d->which);
            d->child->Kill();
            d->child->Wait();
            d->child.reset();
        }
    }

    bool Downloads() {
        connections_ = ConnectionsSetting(env_.settings);
        if (!link_.UnlessStopped(
                [&] { StartDownload(video_, task_.videoUrl, StreamName(), !task_.mirror); }))
            return false;
        if (video_.child && !link_.Attach(TaskProcess::Video, *video_.child)) {
            DropDownloads();
            return false;
        }
        if (!task_.mirror) {
            if (!link_.UnlessStopped([&] {
                    StartDownload(audio_, task_.audioUrl, task_.cid + kAudioSuffix, true);
                })) {
                DropDownloads();
                return false;
            }
            if (audio_.child && !link_.Attach(TaskProcess::Audio, *audio_.child)) {
                DropDownloads();
                return false;
            }
        }
        if (!video_.child || (!task_.mirror && !audio_.child)) {
            // A lone started download would run for nobody; it goes with the task.
            DropDownloads();
            return Fail(FailedStep::StartDownloader);
        }
        return FollowDownloads();
    }

    bool FollowDownloads() {
        for (;;) {
            video_.Poll();
            if (!task_.mirror) audio_.Poll();
            if (!link_.SetState(ProgressState())) {
                DropDownloads();
                return false;
            }
            if (video_.exitCode && (task_.mirror || audio_.exitCode)) break;
            // Wakes at once when a download ends (or is killed by a stop); otherwise the status
            // is redrawn a few times a second.
            std::vector<ChildProcess*> running;
            for (Download* d : {&video_, &audio_}) {
                if (d->child && !d->exitCode) running.push_back(d->child.get());
            }
            WaitForAnyEnd(running, kProgressInterval);
        }
        DropDownloads();  // both have ended: this only reaps them
        return !link_.Stopped();
    }

    // The shares done and the speed, from the downloaders' output and the files on disk.
    TaskState ProgressState() {
        TaskState state = task_.mirror
                              ? TaskState::MirrorProgress(video_.Percent())
                              : TaskState::StreamProgress(video_.Percent(), audio_.Percent());
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - begun_;
        rate_.Add(since.count(), FileSize(StreamFile()).value_or(0) +
                                     (task_.mirror ? 0 : FileSize(AudioFile()).value_or(0)));
        state.bytesPerSecond = rate_.BytesPerSecond();
        state.secondsLeft = rate_.SecondsLeft(DownloadPercent(state));
        return state;
    }

    // A stream failed when its downloader reported an error or left an empty file.
    bool CheckStreams() {
        // A downloader that reports success without leaving its file has failed as well.
        auto failed = [](const Download& d, const std::string& file) {
            return d.exitCode.value_or(1) != 0 || FileSize(file).value_or(0) == 0;
        };
        if (failed(video_, StreamFile())) return Fail(FailedStep::VideoStream);
        if (!task_.mirror && failed(audio_, AudioFile())) return Fail(FailedStep::AudioStream);
        return true;
    }

    bool Merge() {
        if (!SetPhase(TaskPhase::Merging)) return false;
        if (!link_.UnlessStopped([&] { DeleteFile(Path(TempName())); })) return false;
        const std::string ffmpeg = FindProgram("ffmpeg", env_.programFolder);
        std::vector<std::string> inputs{StreamFile()};
        if (!task_.mirror) inputs.push_back(AudioFile());
        std::unique_ptr<ChildProcess> merge =
            ffmpeg.empty() ? nullptr
                           : ChildProcess::Start(FfmpegCommand(ffmpeg, env_.programFolder, inputs,
                                                               options_, Path(TempName())));
        if (!merge) return Fail(FailedStep::StartMerge);
        if (!link_.Attach(TaskProcess::Merge, *merge)) {
            merge->Wait();
            return false;
        }
        std::optional<int> code;
        while (!(code = merge->WaitFor(kMergeInterval)) && !link_.Stopped()) {
        }
        link_.Detach(TaskProcess::Merge);
        mergeExit_ = code.value_or(-1);
        return !link_.Stopped();
    }

    void Conclude() {
        const std::string temp = Path(TempName());
        const std::optional<std::uint64_t> size = FileSize(temp);
        if (!size) {
            Fail(FailedStep::Merge);
            return;
        }
        const bool checkSize = env_.settings.Get(setting::kCheckFileSize);
        const bool bad =
            *size == 0 || mergeExit_ != 0 ||
            (checkSize && static_cast<std::int64_t>(*size) < env_.shared.MinFileSize());
        if (bad) {
            if (!SetPhase(TaskPhase::Cleaning)) return;
            if (!link_.UnlessStopped([&] {
                    DeleteFile(temp);
                    DeleteFile(SrtFile());
                })) {
                return;
            }
            Fail(FailedStep::Merge);
            return;
        }
        bool moved = false;
        if (!link_.UnlessStopped([&] { moved = GuardedMove(temp, finalPath_); })) return;
        if (!SetPhase(TaskPhase::Cleaning)) return;
        if (!link_.UnlessStopped([&] {
                DeleteFile(StreamFile());
                if (!task_.mirror) DeleteFile(AudioFile());
                DeleteFile(SrtFile());
            })) {
            return;
        }
        if (!moved) {
            // The joined file is whole; it keeps its temporary name rather than being lost.
            link_.Finish(TaskState::KeptUnderTemporaryName(TempName()));
            return;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(env_.clock.Now() - startedAt_);
        link_.Finish(TaskState::Finished(std::max<std::int64_t>(0, elapsed.count())));
    }

    WorkerLink link_;
    const WorkerEnvironment& env_;
    Task task_;
    std::chrono::system_clock::time_point startedAt_;
    std::string dir_;
    std::string format_;
    std::string finalPath_;
    std::vector<std::string> options_;
    int connections_ = 1;
    Download video_{TaskProcess::Video, nullptr, std::make_unique<WgetProgress>(), std::nullopt};
    Download audio_{TaskProcess::Audio, nullptr, std::make_unique<WgetProgress>(), std::nullopt};
    int mergeExit_ = -1;
    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
    TransferRate rate_;
};

}  // namespace

void RunWorker(WorkerLink link, const WorkerEnvironment& env) {
    Job(std::move(link), env).Run();
}

}  // namespace ferrodot
