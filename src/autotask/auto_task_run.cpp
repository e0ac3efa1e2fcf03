#include "autotask/auto_task_run.h"

#include <algorithm>
#include <cmath>
#include <stop_token>

#include "app/dialogs.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/run_slot.h"
#include "app/settings_store.h"
#include "autotask/auto_task_subtitle.h"
#include "download/download_archive.h"
#include "download/episode_extras.h"
#include "download/file_names.h"
#include "download/task.h"
#include "download/task_builder.h"
#include "download/task_table.h"
#include "os/paths.h"
#include "service_client/answer_fields.h"
#include "service_client/parse_service.h"

namespace ferrodot {
namespace {

constexpr double kTolerance = 1e-7;
// No season has more episodes; a wild `data.videos` must not keep the run busy for hours.
constexpr long long kMaxEpisodes = 100000;

constexpr const char* kQueueFull = "队列已满，程序将在队列任务完成后自动重启";

std::string Quoted(const std::string& name) {
    return "“" + name + "”";
}

std::string EpisodePrefix(int episode) {
    return "[P:" + std::to_string(episode) + "]";
}

}  // namespace

// What the run keeps while it works on one season.
struct AutoTaskRun::Season {
    Season(int position, std::string seasonId, ParseService service)
        : position(position), seasonId(std::move(seasonId)), service(std::move(service)) {}

    int position = 0;
    std::string seasonId;  // the row's "season_id" cell
    ParseService service;  // pinned to the season's endpoint
    WorkAnswer answer;
    std::string title;
    std::string folder;
    double videos = 0;
    double total = 0;
    int quality = 0;
    bool newEpisodeFound = false;
    bool queued = false;   // an episode went into the table
    bool library = false;  // the media-library layout
    SeriesDetails series;
};

AutoTaskRun::AutoTaskRun(const AutoTaskRunContext& context, RunGate& gate)
    : context_(context), gate_(gate) {}

bool AutoTaskRun::Log(const std::string& line, LogLevel level) {
    return gate_.Pass([&] { context_.services.logger.WriteLog(line, level); });
}

AutoTaskRun::Outcome AutoTaskRun::Run() {
    if (!Log("开始运行自动任务...")) return Outcome::Stopped;
    const int rows = static_cast<int>(context_.list.RowCount());
    pendingRemovals_.clear();
    for (int position = 1; position <= rows; ++position) {
        // The row is read when the run reaches it; it is gone when the list shrank meanwhile.
        const std::optional<AutoTaskRow> row = context_.list.RowAt(position - 1);
        if (!row) break;
        const Step step = RunSeason(position, *row);
        if (step == Step::EndRun) return gate_.Closed() ? Outcome::Stopped : Outcome::QueueFull;
        if (step == Step::EndRound) break;
    }
    if (context_.services.settings.Get(setting::kAutoTaskRemoveFinished) &&
        !pendingRemovals_.empty()) {
        // The API box is read before the gate: reading it may wait for the UI thread.
        const EndpointBoxState box = context_.box.State();
        if (!gate_.Pass([&] { context_.list.RemoveTasksAndReload(pendingRemovals_, box); })) {
            return Outcome::Stopped;
        }
    }
    if (!Log("自动任务结束")) return Outcome::Stopped;
    return Outcome::Finished;
}

AutoTaskRun::Step AutoTaskRun::RunSeason(int position, const AutoTaskRow& row) {
    if (!row.listUrl.empty()) return RunList(position, row);
    const std::string prefix =
        "任务 [ID:" + std::to_string(position) + "] 《" + row.title + "》(" + row.seasonId + "): ";
    if (!Log(prefix + "开始解析")) return Step::EndRun;
    // A broken record gives no season to ask for; the id goes into addresses unencoded.
    if (!IsSeasonId(row.seasonId)) {
        return Log(prefix + "season_id 无效，跳过", LogLevel::Error) ? Step::Next : Step::EndRun;
    }

    const std::string endpoint = row.endpoint == kDefaultEndpointEntry
                                     ? context_.services.settings.DefaultEndpoint()
                                     : row.endpoint;
    context_.services.settings.UseEndpoint(endpoint);
    Season season(position, row.seasonId, context_.service.AtEndpoint(endpoint));
    season.quality = context_.services.settings.Options().qualityValue;

    TypedAnswer<WorkAnswer> answer =
        season.service.AutoSeason(season.service.SeasonPageAddress(row.seasonId), season.quality);
    if (gate_.Closed()) return Step::EndRun;
    switch (answer.status) {
        case AnswerStatus::Empty:
            return Log(prefix + "获取接口数据失败！", LogLevel::Error) ? Step::Next : Step::EndRun;
        case AnswerStatus::NotJson:
            return Log(prefix + "解析返回数据失败！", LogLevel::Error) ? Step::Next : Step::EndRun;
        case AnswerStatus::BadCode:
            if (!Log(prefix + answer.Message(), LogLevel::Error)) return Step::EndRun;
            return AfterFailure(answer);
        case AnswerStatus::Ok:
            break;
    }
    season.answer = std::move(answer.data);
    // Bounded before it is repeated in every episode's name and log line.
    season.title = season.answer.title;
    // The folder the worker writes an auto-task's task into.
    season.folder = TaskFolder(context_.services.settings.Options().saveFolder, season.title,
                               context_.services.settings.Get(setting::kAutoTaskFolder));
    season.library = context_.services.settings.Get(setting::kLibraryLayout);
    season.series = season.answer.series;
    season.videos = season.answer.videos;
    season.total = season.answer.total;

    // Only entries the list really holds are queued, whatever `data.videos` claims; a season
    // whose list falls short of its count is not taken for finished either.
    const long long listed = season.answer.listed;
    const long long episodes = std::min(ClampedInteger(season.videos, kMaxEpisodes), listed);
    if (season.videos > static_cast<double>(listed)) season.videos = static_cast<double>(listed);
    if (episodes == 0) {
        return Log("未获取到有效分集数据，可能番剧处于预告阶段，跳过...") ? Step::Next
                                                                          : Step::EndRun;
    }
    Step step = Step::Next;
    if (episodes > 1 || std::fabs(season.total - 1) > kTolerance) {
        for (int episode = 1; episode <= episodes && step == Step::Next; ++episode)
            step = QueueEpisode(season, episode);
        if (step == Step::Next) CheckFinished(season);
    } else {
        step = QueueSingleEpisode(season);
    }
    // The series' own files, once it has something new to show.
    if (season.library && season.queued && !gate_.Closed()) {
        // The episodes do not depend on these files, and the next run that queues something of
        // this season writes them again.
        (void)WriteLibrarySeries(season.service, context_.services.logger,
                                 context_.services.settings.Options().saveFolder, season.title,
                                 season.series, season.seasonId);
    }
    if (step != Step::Next) return step;
    return gate_.Closed() ? Step::EndRun : Step::Next;
}

AutoTaskRun::Step AutoTaskRun::QueueEpisode(Season& season, int episode) {
    const ListEntry entry = season.answer.Entry(episode - 1);
    const std::string name = context_.services.settings.Get(setting::kAutoTaskTitle)
                                 ? season.title + " " + entry.name
                                 : entry.name;
    const std::string prefix = EpisodePrefix(episode);
    if (SkippedByRecord(prefix + Quoted(name), entry.cid))
        return gate_.Closed() ? Step::EndRun : Step::Next;
    if (Downloaded(season, episode, name, entry)) {
        return Log(prefix + Quoted(name) + " 存在同名文件，跳过") ? Step::Next : Step::EndRun;
    }
    season.newEpisodeFound = true;
    if (QueueIsFull()) return Step::EndRun;

    std::string subtitleUrl;
    std::vector<SubtitleEntry> subtitles;
    if (context_.services.settings.SubtitleMode() != 0) {
        const TypedAnswer<std::vector<SubtitleEntry>> answer = season.service.SubtitleList(
            {entry.avid, entry.bvid, entry.cid, entry.episodeId, season.answer.seasonId});
        if (gate_.Closed()) return Step::EndRun;
        if (!answer.Ok()) {
            if (!Log(prefix + Quoted(entry.name) + " 获取字幕失败", LogLevel::Error))
                return Step::EndRun;
            return AfterFailure(answer);
        }
        subtitles = answer.data;
        subtitleUrl = SubtitleAddress(season.service, subtitles);
    }
    return AddToQueue(season, episode, name, entry, subtitleUrl, subtitles, prefix);
}

AutoTaskRun::Step AutoTaskRun::QueueSingleEpisode(Season& season) {
    const std::string& name = season.title;
    const ListEntry first = season.answer.Entry(0);
    if (SkippedByRecord(Quoted(name), first.cid)) return gate_.Closed() ? Step::EndRun : Step::Next;
    if (Downloaded(season, 1, name, first)) {
        return Log(Quoted(name) + " 存在同名文件，跳过") ? Step::Next : Step::EndRun;
    }
    season.newEpisodeFound = true;
    if (QueueIsFull()) return Step::EndRun;

    // The season answer carries the subtitles of a single episode; no extra request.
    const std::vector<SubtitleEntry>& subtitles = season.answer.streams.subtitles;
    const std::string subtitleUrl = SubtitleAddress(season.service, subtitles);
    if (AddToQueue(season, 1, name, first, subtitleUrl, subtitles, "") == Step::EndRun) {
        return Step::EndRun;
    }
    CheckFinished(season);
    return Step::Next;
}

// The SRT address of the subtitle the run prefers, "" when there is none.
std::string AutoTaskRun::SubtitleAddress(const ParseService& service,
                                         const std::vector<SubtitleEntry>& subtitles) const {
    const auto chosen = ChooseAutoTaskSubtitle(subtitles);
    if (!chosen || chosen->subtitleUrl.empty()) return "";
    return service.SubtitleSrt(chosen->subtitleUrl, chosen->lan,
                               context_.services.settings.Get(setting::kToSimplified));
}

// A failure the service marks as the site limiting the access rate ends the round: asking for
// the other seasons now would only be refused as well, and an unattended run comes again.
AutoTaskRun::Step AutoTaskRun::AfterFailure(const AnswerVerdict& answer) {
    if (!answer.RetryAfter()) return Step::Next;
    return Log("视频网站限制了访问频率，本轮自动任务到此为止，其余的留待下次运行", LogLevel::Warn)
               ? Step::EndRound
               : Step::EndRun;
}

bool AutoTaskRun::SkippedByRecord(const std::string& logName, const std::string& cid) {
    if (context_.archive == nullptr || cid.empty() ||
        !context_.services.settings.Get(setting::kDownloadArchive) ||
        !context_.archive->Archived(cid)) {
        return false;
    }
    Log(logName + " 已在下载记录中，跳过(CID:" + cid + ")");
    return true;
}

bool AutoTaskRun::QueueIsFull() {
    if (context_.tasks.FreeRows() >= 1) return false;
    Log(kQueueFull, LogLevel::Warn);
    return true;
}

// Under the name of either layout: switching the layout does not fetch a season again.
bool AutoTaskRun::Downloaded(const Season& season, int episode, const std::string& name,
                             const ListEntry& entry) const {
    const MainOptionValues options = context_.services.settings.Options();
    return FileExists(JoinPath(season.folder, OutputFileName(name, options.outputFormat))) ||
           FileExists(LibraryEpisodePath(options.saveFolder, LibraryOf(season, episode, entry),
                                         options.outputFormat));
}

LibraryEpisode AutoTaskRun::LibraryOf(const Season& season, int episode,
                                      const ListEntry& entry) const {
    return {season.title, season.series, season.seasonId, episode,
            entry.name,   entry.aired,   entry.cid};
}

AutoTaskRun::Step AutoTaskRun::AddToQueue(Season& season, int episode,
                                          const std::string& episodeTitle, const ListEntry& entry,
                                          const std::string& subtitleUrl,
                                          const std::vector<SubtitleEntry>& subtitles,
                                          const std::string& logPrefix) {
    const std::string& cid = entry.cid;
    const std::string& logName = entry.name;
    const MainOptionValues options = context_.services.settings.Options();
    const int quality = options.qualityValue;
    const StreamWishes wishes =
        WishesOf(context_.services.settings.Get(setting::kVideoCodec), options.outputFormat);
    const std::string video =
        season.service.DirectStream(season.seasonId, episode, quality, DashStream::Video, wishes);
    const std::string audio =
        season.service.DirectStream(season.seasonId, episode, quality, DashStream::Audio, wishes);
    TaskParams params;
    params.episodeTitle = episodeTitle;
    params.title = season.title;
    params.cid = cid;
    params.origin = TaskOrigin::AutoTask;
    params.videoUrl = video;
    params.audioUrl = audio;
    params.subtitleUrl = subtitleUrl;
    params.extrasOf =
        EpisodeIds{entry.avid, entry.bvid, entry.cid, entry.episodeId, season.answer.seasonId};
    params.subtitles = subtitles;
    params.toSimplified = context_.services.settings.Get(setting::kToSimplified);
    if (season.library) params.library = LibraryOf(season, episode, entry);
    return Add(BuildTask(season.service, params), logPrefix, logName, &season.queued);
}

AutoTaskRun::Step AutoTaskRun::Add(const TaskRequest& request, const std::string& logPrefix,
                                   const std::string& logName, bool* added) {
    bool full = false;
    const bool passed = gate_.Pass([&] {
        // The room check and the add are one step: other queuing may have filled the table
        // since the check before the subtitle request.
        switch (context_.tasks.AddTaskChecked(request)) {
            case AddResult::Added:
                if (added != nullptr) *added = true;
                context_.services.logger.WriteLog(logPrefix + Quoted(logName) + " 已加入队列",
                                                  LogLevel::Info);
                break;
            case AddResult::Full:
                full = true;
                context_.services.logger.WriteLog(kQueueFull, LogLevel::Warn);
                break;
            case AddResult::Duplicate:
                context_.services.logger.WriteLog(
                    logPrefix + Quoted(logName) + " 加入队列失败，可能队列中已有相同任务",
                    LogLevel::Warn);
                break;
        }
    });
    return passed && !full ? Step::Next : Step::EndRun;
}

void AutoTaskRun::CheckFinished(const Season& season) {
    if (season.newEpisodeFound || season.total <= kTolerance ||
        std::fabs(season.videos - season.total) > kTolerance ||
        !context_.services.settings.Get(setting::kAutoTaskRemoveFinished)) {
        return;
    }
    if (pendingRemovals_.size() >= kMaxPendingRemovals) {
        Log("该番剧已完结，但是待移除队列已满，将在下次运行时移除", LogLevel::Warn);
        return;
    }
    pendingRemovals_.push_back({season.position, season.seasonId});
    Log("该番剧已完结，将在稍后移除自动任务");
}

bool StartAutoTaskRun(RunSlot& slot, const AutoTaskRunContext& context, Dialogs& dialogs) {
    const bool started = slot.StartIfIdle([context](std::stop_token stop) {
        RunGate gate(stop);
        AutoTaskRun(context, gate).Run();
    });
    if (!started) {
        dialogs.Message("自动任务正在进行中，请勿重复启动！", "提示", DialogIcon::Warning);
    }
    return started;
}

}  // namespace ferrodot
