#include "download/download_worker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/clock.h"
#include "app/logger.h"
#include "app/main_options.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
#include "download/aria2c_progress.h"
#include "download/download_archive.h"
#include "download/download_commands.h"
#include "download/download_progress.h"
#include "download/downloader_choice.h"
#include "download/failure_classifier.h"
#include "download/file_names.h"
#include "download/fresh_addresses.h"
#include "download/job_extras.h"
#include "download/output_tail.h"
#include "download/queue_pause.h"
#include "download/wget_progress.h"
#include "net/ascii_text.h"
#include "os/file_ops.h"
#include "os/paths.h"
#include "os/process.h"
#include "service_client/answer_fields.h"
#include "service_client/parse_service.h"

namespace ferrodot {

namespace {

using namespace std::chrono_literals;

// Progress is redrawn at most this often while the downloads run; the end of a process wakes the
// worker at once.
constexpr auto kProgressInterval = 250ms;
constexpr auto kMergeInterval = 250ms;
constexpr const char* kAudioSuffix = ".audio.m4s";
// A task waits out the site's rate limit this many times before it fails.
constexpr int kMaxRateLimitWaits = 3;

// An address the service handed out has run out or no longer names the stream: asking the
// service again gives a fresh one.
bool IsExpiredAddressStatus(int status) {
    return status == 403 || status == 404 || status == 410;
}

// The video site, or the service on its behalf, limits the access rate.
bool IsRateLimitStatus(int status) {
    return status == 429 || status == 412;
}

std::string AbsoluteFolder(const std::string& folder) {
    std::error_code error;
    const auto path = folder.empty() ? std::filesystem::current_path(error)
                                     : std::filesystem::absolute(folder, error);
    return error ? folder : path.string();
}

// One downloader process and what it has shown so far.
struct Download {
    TaskProcess which;
    std::unique_ptr<ChildProcess> child;
    std::unique_ptr<TransferProgress> progress = std::make_unique<WgetProgress>();
    std::optional<int> exitCode;
    bool aria2c = false;
    OutputTail tail{};  // what it said last, for a failure's reason

    int Percent() const { return progress->Percent(); }
    // The HTTP error status that ended a failed download, or 0.
    int FailedStatus() const {
        if (exitCode.value_or(0) == 0) return 0;
        const TaskFailure failure =
            DownloaderFailure(FailedStep::VideoStream, tail.Text(), exitCode, aria2c);
        return failure.kind == FailureKind::HttpStatus ? failure.httpStatus : 0;
    }

    // Takes the output that has arrived and notices the end of the process.
    void Poll() {
        if (exitCode || !child) return;
        Take(child->ReadOutput(0ms));
        if (auto code = child->WaitFor(0ms)) {
            for (std::string rest; !(rest = child->ReadOutput(0ms)).empty();) Take(rest);
            progress->Finish();
            exitCode = code;
        }
    }
    void Take(std::string_view chunk) {
        progress->Feed(chunk);
        tail.Feed(chunk);
    }

    // Ready for another try.
    void Reset() {
        child.reset();
        progress = std::make_unique<WgetProgress>();
        exitCode.reset();
        aria2c = false;
        tail = OutputTail();
    }
};

class Job {
  public:
    Job(WorkerLink link, const WorkerEnvironment& env) : link_(std::move(link)), env_(env) {}

    void Run() {
        startedAt_ = env_.clock.Now();
        if (!link_.Begin(startedAt_)) return;
        task_ = link_.task();
        if (PrepareFolder() && RenewAddresses() && CheckAddresses() && SubtitleStep() &&
            CheckExisting() && FetchStreams() && CheckStreams() && FetchExtras() && Merge()) {
            Conclude();
        }
    }

  private:
    // Ends the task as failed; after a stop this writes nothing.
    bool Fail(const TaskFailure& failure) {
        DropEmptyStreams();
        link_.Finish(
            TaskState::Failed(failure.step, failure.kind, failure.detail, failure.httpStatus));
        return false;
    }
    bool Fail(FailedStep step, FailureKind kind = FailureKind::Unknown, std::string detail = {}) {
        return Fail(TaskFailure{.step = step, .kind = kind, .detail = std::move(detail)});
    }
    bool SetPhase(TaskPhase phase) { return link_.SetState(TaskState::Of(phase)); }

    // An empty stream file holds nothing to resume; a failed task leaves none behind. aria2c's
    // files go together, so one with its control file stays.
    void DropEmptyStreams() {
        if (!downloadsBegun_) return;
        (void)link_.UnlessStopped([&] {
            for (const std::string& file : {StreamFile(), AudioFile()}) {
                if (FileSize(file) == std::optional<std::uint64_t>(0) &&
                    !EntryExists(file + ".aria2"))
                    RemoveFile(file);
            }
        });
    }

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
        // A task queued again goes on in its own folder, where its partial files are; a task of
        // the media-library layout names its folder itself.
        const std::string saveFolder = env_.options.Get().saveFolder;
        if (!task_.folder.empty()) {
            dir_ = AbsoluteFolder(task_.folder);
        } else {
            dir_ = AbsoluteFolder(task_.extras.folder.empty()
                                      ? TaskFolder(saveFolder, task_.title, perTitle)
                                      : JoinPath(saveFolder, task_.extras.folder));
        }
        bool made = false;
        bool saveFolderMissing = false;
        std::error_code error;
        if (!link_.UnlessStopped([&] {
                std::error_code ignored;
                saveFolderMissing =
                    !std::filesystem::is_directory(AbsoluteFolder(saveFolder), ignored);
                std::filesystem::create_directories(dir_, error);
                made = std::filesystem::is_directory(dir_, ignored);
            })) {
            return false;
        }
        if (!made) return Fail(FolderFailure(dir_, error, saveFolderMissing));
        return link_.SetFolder(dir_);
    }

    // Addresses and the CID come from the service: anything that could turn into an option,
    // another protocol or a path outside the folder ends the task here.
    bool CheckAddresses() {
        if (task_.videoUrl.empty() || (!task_.mirror && task_.audioUrl.empty()))
            return Fail(FailedStep::StreamAddress, FailureKind::Unknown,
                        "解析服务没有给出下载地址");
        const bool usable = IsUsableAddress(task_.videoUrl) &&
                            (task_.mirror || IsUsableAddress(task_.audioUrl)) &&
                            IsPlainId(task_.cid);
        return usable || Fail(FailedStep::StreamAddress, FailureKind::Unknown,
                              "下载地址或 CID 不可用，已拒绝");
    }

    // A task queued again asks the service that gave its addresses for all of them before it
    // starts, the subtitle's too: the ones it has may have run out or be the ones that failed.
    // Once: fresh addresses that are refused as well end the task.
    bool RenewAddresses() {
        if (!task_.askAddressesAgain || task_.source.endpoint.empty()) return true;
        refreshed_ = true;
        env_.logger.WriteLog("重新获取下载地址：" + task_.episodeTitle, LogLevel::Info);
        ServiceAnswer answer;
        switch (AskAddresses(answer)) {
            case Refresh::Fresh:
                return true;
            case Refresh::Stopped:
                return false;
            case Refresh::Failed:
                break;
        }
        const std::string message =
            answer.status == AnswerStatus::BadCode ? answer.Message() : std::string();
        if (!message.empty())
            return Fail(FailedStep::StreamAddress, FailureKind::ServiceMessage, message);
        return Fail(FailedStep::StreamAddress, FailureKind::Unknown, "解析服务没有给出下载地址");
    }

    bool SubtitleStep() {
        options_ = CopyOptions();
        format_ = env_.options.Get().outputFormat;
        subtitleMode_ = env_.shared.SubtitleMode();
        const int mode = subtitleMode_;
        if (mode <= 0 || task_.subtitleUrl.empty() || (format_ != "mp4" && format_ != "mkv"))
            return true;
        if (!SetPhase(TaskPhase::FetchingSubtitle)) return false;
        const SubtitleFetch fetch = env_.service.FetchSubtitle(task_.subtitleUrl);
        if (link_.Stopped()) return false;
        if (!fetch.srt) {
            return Fail(RequestFailure(FailedStep::FetchSubtitle, fetch.error, fetch.httpStatus,
                                       fetch.serviceMessage));
        }
        const std::string_view srt = *fetch.srt;
        bool written = false;
        int writeError = 0;
        if (!link_.UnlessStopped([&] {
                errno = 0;
                written = WriteWholeFileBytes(SrtFile(), srt);
                writeError = errno;
            })) {
            return false;
        }
        if (!written) {
            const std::error_code error(writeError, std::generic_category());
            return Fail(FailedStep::WriteSubtitle, FailureKindOf(error),
                        SrtFile() + (writeError != 0 ? "：" + error.message() : std::string()));
        }
        if (mode == 1) options_ = SoftSubtitleOptions(SrtFile());
        if (mode == 2) options_ = HardSubtitleOptions(SrtFile());
        if (mode == 1 || mode == 2) subtitleFile_ = SrtFile();
        if (mode == 3) {
            const std::string target =
                Path(FitFileName(SanitizeFileName(task_.episodeTitle), "srt"));
            bool moved = false;
            if (!link_.UnlessStopped([&] { moved = GuardedMove(SrtFile(), target); })) return false;
            if (!moved) {
                // Kept under its download name: the user still gets the subtitle.
                srtKept_ = true;
                env_.logger.WriteLog("字幕文件无法移动到 " + target + "，已保留为 " + SrtFile(),
                                     LogLevel::Warn);
            }
            return true;
        }
        return true;
    }

    bool CheckExisting() {
        finalPath_ = Path(OutputFileName(task_.episodeTitle, format_));
        return !EntryExists(finalPath_) ||
               Fail(FailedStep::OutputExists, FailureKind::Unknown, finalPath_);
    }

    // Starts the downloader of one stream. aria2c resumes only from its own control file, so a
    // file it left is finished by aria2c even with one connection; without aria2c such a file
    // cannot be trusted beyond its first gap and starts again from nothing.
    void StartDownload(Download& d, const std::string& address, const std::string& name,
                       bool withReferer) {
        const std::string output = Path(name);
        const std::string referer = withReferer ? env_.siteUrl + "/" : "";
        const std::string control = output + ".aria2";
        const bool leftByAria2c = EntryExists(control);
        std::string aria2c;
        if (connections_ > 1 || leftByAria2c)
            aria2c = env_.downloaders.FindAria2c(env_.programFolder);
        if (!aria2c.empty()) {
            d.aria2c = true;
            d.progress = std::make_unique<Aria2cProgress>();
            d.child = ChildProcess::Start(Aria2cCommand(aria2c, env_.programFolder, address, dir_,
                                                        name, referer, connections_, limits_));
            return;
        }
        if (leftByAria2c) {
            RemoveFile(output);
            RemoveFile(control);
        }
        const std::string wget = FindProgram("wget", env_.programFolder);
        if (wget.empty()) {
            missingProgram_ = "wget";
            return;
        }
        d.child = ChildProcess::Start(
            WgetCommand(wget, env_.programFolder, address, output, referer, limits_));
    }

    // Kills and reaps the downloads this task started; the row no longer points at them.
    void DropDownloads() {
        for (Download* d : {&video_, &audio_}) {
            if (!d->child) continue;
            link_.Detach(d->which);
            d->child->Kill();
            (void)d->child->Wait();  // reaps the killed downloader
            d->child.reset();
        }
    }

    // The downloads, tried again with fresh addresses once when the ones the service handed out
    // ran out while the task waited, and after a wait while the site limits the access rate.
    bool FetchStreams() {
        downloadsBegun_ = true;
        for (;;) {
            if (!Downloads()) return false;
            int status = video_.FailedStatus();
            if (status == 0 && !task_.mirror) status = audio_.FailedStatus();
            if (IsRateLimitStatus(status) && rateLimitWaits_ < kMaxRateLimitWaits) {
                if (!WaitOutRateLimit(std::chrono::seconds(env_.limits.rateLimitSeconds)))
                    return false;
                continue;
            }
            if (!IsExpiredAddressStatus(status) || refreshed_) return true;
            refreshed_ = true;
            switch (RefreshAddresses(status)) {
                case Refresh::Fresh:
                    continue;
                case Refresh::Failed:
                    return true;  // the stream checks tell the failure
                case Refresh::Stopped:
                    return false;
            }
        }
    }

    enum class Refresh { Fresh, Failed, Stopped };

    Refresh RefreshAddresses(int status) {
        if (link_.Stopped()) return Refresh::Stopped;
        env_.logger.WriteLog("下载地址已失效(HTTP " + std::to_string(status) +
                                 ")，重新获取下载地址：" + task_.episodeTitle,
                             LogLevel::Warn);
        // The service's own addresses ask the site anew each time they are fetched.
        if (task_.source.endpoint.empty()) return Refresh::Fresh;
        ServiceAnswer answer;
        return AskAddresses(answer);
    }

    // Asks the service that gave the task's addresses for them again, waiting out the site's
    // access rate; `answer` is the last answer.
    Refresh AskAddresses(ServiceAnswer& answer) {
        const AddressSource& source = task_.source;
        const ParseService service = env_.service.AtEndpoint(source.endpoint);
        for (;;) {
            answer = service.AutoStreams(source.link, source.part, source.quality,
                                         source.mirrorWish, source.wishes);
            if (link_.Stopped()) return Refresh::Stopped;
            const auto wait = answer.RetryAfter();
            if (wait && rateLimitWaits_ < kMaxRateLimitWaits) {
                if (!WaitOutRateLimit(*wait)) return Refresh::Stopped;
                continue;
            }
            if (!answer.Ok()) return Refresh::Failed;
            return TakeFreshAddresses(task_, answer.json, service,
                                      env_.settings.Get(setting::kToSimplified))
                       ? Refresh::Fresh
                       : Refresh::Failed;
        }
    }

    // The whole queue waits, this task with it; the first to meet the limit tells the log.
    bool WaitOutRateLimit(std::chrono::seconds length) {
        ++rateLimitWaits_;
        if (link_.Stopped()) return false;
        if (env_.pause.Begin(length))
            env_.logger.WriteLog(RateLimitText(length.count()), LogLevel::Warn);
        // The row counts the seconds down.
        std::int64_t shown = -1;
        for (auto remaining = env_.pause.Remaining(); remaining > 0ms;
             remaining = env_.pause.Remaining()) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(remaining).count();
            if (left != shown && !link_.SetState(TaskState::Waiting(left))) return false;
            shown = left;
            if (link_.Stopped()) return false;
            std::this_thread::sleep_for(
                std::min<std::chrono::milliseconds>(remaining, kProgressInterval));
        }
        return SetPhase(TaskPhase::Starting);
    }

    bool Downloads() {
        video_.Reset();
        audio_.Reset();
        connections_ = ConnectionsSetting(env_.settings);
        limits_ = env_.limits;
        limits_.bytesPerSecond =
            DownloadRateLimit(env_.settings, LeadingNumber(env_.options.Get().concurrentTasksText),
                              task_.mirror ? 1 : 2);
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
            if (!missingProgram_.empty())
                return Fail(FailedStep::StartDownloader, FailureKind::ProgramMissing,
                            missingProgram_);
            return Fail(FailedStep::StartDownloader, FailureKind::Unknown, "下载程序无法启动");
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
        std::vector<StreamShare> shares{{FileSize(StreamFile()).value_or(0), video_.Percent()}};
        if (!task_.mirror) shares.push_back({FileSize(AudioFile()).value_or(0), audio_.Percent()});
        std::uint64_t bytes = 0;
        for (const StreamShare& share : shares) bytes += share.bytes;
        rate_.Add(since.count(), bytes);
        state.bytesPerSecond = rate_.BytesPerSecond();
        state.secondsLeft = rate_.SecondsLeft(shares);
        return state;
    }

    // A stream failed when its downloader reported an error or left an empty file.
    bool CheckStreams() {
        // A downloader that reports success without leaving its file has failed as well.
        auto failed = [](const Download& d, const std::string& file) {
            return d.exitCode.value_or(1) != 0 || FileSize(file).value_or(0) == 0;
        };
        auto fail = [&](FailedStep step, const Download& d, const std::string& address) {
            TaskFailure failure = DownloaderFailure(step, d.tail.Text(), d.exitCode, d.aria2c);
            // The downloader shows only the status; the service's answer says why it refused.
            if (failure.kind == FailureKind::HttpStatus) {
                if (std::string why = env_.service.DirectStreamRefusal(address); !why.empty()) {
                    failure.kind = FailureKind::ServiceMessage;
                    failure.detail = std::move(why);
                }
            }
            return Fail(failure);
        };
        if (failed(video_, StreamFile()))
            return fail(FailedStep::VideoStream, video_, task_.videoUrl);
        if (!task_.mirror && failed(audio_, AudioFile()))
            return fail(FailedStep::AudioStream, audio_, task_.audioUrl);
        return true;
    }

    // Subtitles of other languages, cover, chapters and danmaku, as the settings want them.
    bool FetchExtras() {
        if (!SetPhase(TaskPhase::Merging)) return false;
        extras_.emplace(task_, env_, dir_, [this](const std::function<void()>& change) {
            return link_.UnlessStopped(change);
        });
        const ExtrasWanted wanted = WantedExtras(env_, format_, subtitleMode_);
        return extras_->FetchSubtitles(wanted, subtitleFile_) &&
               extras_->FetchMedia(wanted, StreamFile()) && !link_.Stopped();
    }

    bool Merge() {
        if (!link_.UnlessStopped([&] { RemoveFile(Path(TempName())); })) return false;
        const std::string ffmpeg = FindProgram("ffmpeg", env_.programFolder);
        std::vector<std::string> inputs{StreamFile()};
        if (!task_.mirror) inputs.push_back(AudioFile());
        std::vector<std::string> options = options_;
        if (extras_->AddsToJoin(format_)) {
            JoinArguments join =
                ExtrasJoin(inputs, format_, extras_->Join(format_, subtitleMode_, subtitleFile_));
            inputs = std::move(join.inputs);
            options = std::move(join.options);
        }
        std::unique_ptr<ChildProcess> merge =
            ffmpeg.empty() ? nullptr
                           : ChildProcess::Start(FfmpegCommand(ffmpeg, env_.programFolder, inputs,
                                                               options, Path(TempName())));
        if (!merge) {
            if (ffmpeg.empty())
                return Fail(FailedStep::StartMerge, FailureKind::ProgramMissing, "ffmpeg");
            return Fail(FailedStep::StartMerge, FailureKind::Unknown, "ffmpeg 无法启动");
        }
        if (!link_.Attach(TaskProcess::Merge, *merge)) {
            (void)merge->Wait();  // not wanted any more: only reaped
            return false;
        }
        // ffmpeg's messages are kept for a failure's reason; reading them also keeps its pipe
        // from filling up.
        std::optional<int> code;
        while (!link_.Stopped()) {
            const std::string said = merge->ReadOutput(kMergeInterval);
            mergeOutput_.Feed(said);
            if ((code = merge->WaitFor(said.empty() ? kMergeInterval : 0ms))) break;
        }
        for (std::string rest; code && !(rest = merge->ReadOutput(0ms)).empty();)
            mergeOutput_.Feed(rest);
        link_.Detach(TaskProcess::Merge);
        mergeExit_ = code.value_or(-1);
        return !link_.Stopped();
    }

    void Conclude() {
        const std::string temp = Path(TempName());
        const std::optional<std::uint64_t> size = FileSize(temp);
        if (!size) {
            if (extras_->CleanUp()) Fail(MergeFailure(mergeOutput_.Text(), mergeExit_));
            return;
        }
        const bool checkSize = env_.settings.Get(setting::kCheckFileSize);
        const bool bad =
            *size == 0 || mergeExit_ != 0 ||
            (checkSize && static_cast<std::int64_t>(*size) < env_.shared.MinFileSize());
        if (bad) {
            if (!SetPhase(TaskPhase::Cleaning)) return;
            if (!link_.UnlessStopped([&] {
                    RemoveFile(temp);
                    if (!srtKept_) RemoveFile(SrtFile());
                }) ||
                !extras_->CleanUp()) {
                return;
            }
            if (mergeExit_ != 0) {
                Fail(MergeFailure(mergeOutput_.Text(), mergeExit_));
            } else {
                Fail(FailedStep::Merge, FailureKind::Unknown,
                     "合并后的文件只有 " + std::to_string(*size) + " 字节");
            }
            return;
        }
        bool moved = false;
        if (!link_.UnlessStopped([&] { moved = GuardedMove(temp, finalPath_); })) return;
        if (moved && !extras_->Place()) return;
        if (!SetPhase(TaskPhase::Cleaning) || !extras_->CleanUp()) return;
        if (!link_.UnlessStopped([&] {
                RemoveFile(StreamFile());
                if (!task_.mirror) RemoveFile(AudioFile());
                if (!srtKept_) RemoveFile(SrtFile());
            })) {
            return;
        }
        if (!link_.SetOutputFile(moved ? finalPath_ : temp)) return;
        if (!moved) {
            // The joined file is whole; it keeps its temporary name rather than being lost.
            link_.Finish(TaskState::KeptUnderTemporaryName(TempName()));
            return;
        }
        if (env_.archive != nullptr) {
            env_.archive->Finished({task_.cid, task_.avid, task_.parts, task_.listKey},
                                   env_.settings.Get(setting::kDownloadArchive));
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
    int subtitleMode_ = 0;
    std::string subtitleFile_;  // the task's subtitle, fetched for a soft or a burned subtitle
    bool srtKept_ = false;      // a separate subtitle that could not take its final name
    std::optional<JobExtras> extras_;
    int connections_ = 1;
    Download video_{TaskProcess::Video, nullptr, std::make_unique<WgetProgress>(), std::nullopt};
    Download audio_{TaskProcess::Audio, nullptr, std::make_unique<WgetProgress>(), std::nullopt};
    int mergeExit_ = -1;
    OutputTail mergeOutput_;
    std::string missingProgram_;  // the downloader that was found nowhere
    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
    TransferRate rate_;
    TransferLimits limits_;  // of this try's downloads
    bool refreshed_ = false;
    bool downloadsBegun_ = false;  // stream files may exist that this task made
    int rateLimitWaits_ = 0;
};

}  // namespace

void RunWorker(WorkerLink link, const WorkerEnvironment& env) {
    Job(std::move(link), env).Run();
}

}  // namespace ferrodot
