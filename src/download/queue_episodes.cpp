#include "download/queue_episodes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "app/answer_limits.h"
#include "app/background_threads.h"
#include "app/dialogs.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/quality_items.h"
#include "app/settings_store.h"
#include "download/batch_report.h"
#include "download/download_archive.h"
#include "download/episode_extras.h"
#include "download/expected_size.h"
#include "download/failure_classifier.h"
#include "download/task.h"
#include "download/task_builder.h"
#include "download/task_report.h"
#include "download/task_state.h"
#include "download/task_table.h"
#include "os/folder_space.h"
#include "service_client/answer_fields.h"
#include "service_client/parse_service.h"
#include "service_client/video_list.h"

namespace ferrodot {

namespace {

// A row is asked for again this often while the site limits the access rate.
constexpr int kMaxRateLimitWaits = 3;

// false when the stop came first.
bool WaitUnlessStopped(std::stop_token stop, std::chrono::seconds length) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, length, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

std::string ChooseSubtitleAddress(const ParseService& service,
                                  const std::vector<SubtitleEntry>& subtitles,
                                  bool traditionalToSimplified) {
    const SubtitleEntry* chosen = nullptr;
    for (const SubtitleEntry& entry : subtitles) {
        if (entry.lan == "zh-Hans") {
            chosen = &entry;
            break;
        }
        if (!chosen && !entry.subtitleUrl.empty()) chosen = &entry;
    }
    if (!chosen || chosen->subtitleUrl.empty()) return {};
    return service.SubtitleSrt(chosen->subtitleUrl, chosen->lan, traditionalToSimplified);
}

void LogQualityShortfall(Logger& logger, const WorkAnswer& streams, int asked,
                         const std::string& episodeTitle) {
    const std::string& why = streams.qualityNote;
    const int got = streams.quality;
    if (why.empty() || got <= 0 || got >= asked) return;
    logger.WriteLog("“" + episodeTitle + "”：优先清晰度 " + QualityName(asked) +
                        " 不可用，已使用 " + QualityName(got) + "（" + why + "）",
                    LogLevel::Warn);
}

namespace {

// The folder the tasks will be saved in: nothing downloads when it cannot be written. Says why
// in a box and the log; true when it can.
bool SaveFolderWritable(const QueueParts& parts, const std::string& folder) {
    const std::error_code error = CheckFolderWritable(folder);
    if (!error) return true;
    std::string reason = FailureReasonText(TaskFailure{.kind = FailureKindOf(error)});
    if (reason.empty()) reason = error.message();
    parts.services.logger.WriteLog("保存位置无法写入（" + reason + "）：" + folder, LogLevel::Warn);
    parts.services.dialogs.Message(
        "保存位置无法写入文件：\n" + folder + "\n（" + reason + "）\n请换一个保存位置后再下载。",
        "提示", DialogIcon::Warning);
    return false;
}

// Warns when the tasks just queued may need more room than the save folder has left.
void WarnOfLittleSpace(const QueueParts& parts, const std::string& folder,
                       const std::vector<TaskRequest>& added, const std::stop_token& stop) {
    if (parts.sizes == nullptr || added.empty()) return;
    const std::optional<std::uint64_t> free =
        parts.freeSpace ? parts.freeSpace(folder) : FreeBytes(folder);
    if (!free) return;
    const std::optional<std::uint64_t> expected =
        ExpectedBytes(*parts.sizes, added, parts.service.Identity().siteUrl + "/", stop);
    if (!expected || *expected <= *free) return;
    const std::string text = "保存位置剩余空间约 " + SizeText(*free) + "，新加入的 " +
                             std::to_string(added.size()) + " 个任务预计需要约 " +
                             SizeText(*expected) + "，空间可能不够。";
    parts.services.logger.WriteLog(text, LogLevel::Warn);
    parts.services.dialogs.Message(text, "提示", DialogIcon::Warning);
}

std::string Quoted(const std::string& name) {
    return "“" + name + "”";
}

void LogArchived(const QueueParts& parts, BatchReport& report, const std::string& title,
                 const std::string& id) {
    parts.services.logger.WriteLog(Quoted(title) + " 已在下载记录中，跳过(" + id + ")",
                                   LogLevel::Info);
    ++report.archived;
}

// A video or part the service would not give: said in the log at once and in the batch's box.
void LogRefused(const QueueParts& parts, BatchReport& report, const std::string& title,
                const AnswerVerdict& answer) {
    const std::string why = answer.FailureText();
    parts.services.logger.WriteLog(Quoted(title) + " 加入队列失败：" + why, LogLevel::Warn);
    report.refused.push_back(Quoted(title) + "：" + why);
}

enum class Next { Row, Stop };

// One task from a stream answer; false when the table has no room left.
bool AddStreams(const QueueParts& parts, TaskReservation& room, const StreamAnswer& streams,
                TaskParams params) {
    params.subtitleUrl = ChooseSubtitleAddress(parts.service, streams.subtitles,
                                               parts.services.settings.Get(setting::kToSimplified));
    params.videoUrl = streams.videoUrl;
    params.audioUrl = streams.audioUrl;
    params.mirror = streams.mirror;
    if (params.title.empty()) params.title = streams.title;
    const TaskRequest request = BuildTask(parts.service, params);
    switch (parts.table.AddTaskChecked(request, &room)) {
        case AddResult::Added:
            return true;
        case AddResult::Duplicate:
            parts.services.logger.WriteLog(
                "加入队列失败，可能队列中已有相同任务(CID:" + request.cid + ")", LogLevel::Warn);
            return true;
        case AddResult::Full:
            parts.services.logger.WriteLog("总任务数量已到达上限，其余视频未加入队列",
                                           LogLevel::Warn);
            break;
    }
    return false;
}

AddressSource SourceOf(const QueueParts& parts, const std::string& link, int part) {
    return AddressSource{.endpoint = parts.service.Endpoint(),
                         .link = link,
                         .part = part,
                         .quality = parts.services.settings.Options().qualityValue,
                         .mirrorWish = parts.services.settings.Get(setting::kMirrorDownload),
                         .wishes = WishesOf(parts.services.settings.Get(setting::kVideoCodec),
                                            parts.services.settings.Options().outputFormat)};
}

// While the site limits the access rate the rest of the batch waits instead of being dropped.
TypedAnswer<WorkAnswer> AskWaitingOutRateLimits(const QueueParts& parts,
                                                const AddressSource& source, std::stop_token stop) {
    const ParseService service = parts.service.AtEndpoint(source.endpoint);
    auto ask = [&] {
        return service.AutoStreams(source.link, source.part, source.quality, source.mirrorWish,
                                   source.wishes);
    };
    TypedAnswer<WorkAnswer> answer = ask();
    for (int waits = 0; waits < kMaxRateLimitWaits && answer.RetryAfter(); ++waits) {
        const std::chrono::seconds wait = *answer.RetryAfter();
        parts.services.logger.WriteLog(RateLimitText(wait.count()), LogLevel::Warn);
        if (!WaitUnlessStopped(stop, wait)) break;
        answer = ask();
    }
    return answer;
}

// The task of one part of a video of a list, under the list's title.
TaskParams ListPartRequest(const VideoRow& row, const std::string& name, const std::string& cid,
                           const AddressSource& source, long long parts) {
    return TaskParams{.episodeTitle = name,
                      .title = row.listTitle,
                      .cid = cid,
                      .origin = TaskOrigin::Manual,
                      .source = source,
                      .avid = row.avid,
                      .parts = static_cast<int>(parts)};
}

// A video of a list: its own page is asked for its parts, each part becomes a task named after
// the row, with the part's name after it when there are several; a row of one part queues that
// part alone. The tasks go under the list's title.
Next QueueListVideo(const QueueParts& parts, TaskReservation& room, const VideoRow& row,
                    bool archiveOn, BatchReport& report, std::stop_token stop) {
    if (archiveOn && parts.archive->VideoArchived(row.avid)) {
        LogArchived(parts, report, row.title, "AV" + row.avid);
        return Next::Row;
    }
    if (row.videoPart > 0 && archiveOn && parts.archive->Archived(row.cid)) {
        LogArchived(parts, report, row.title, "CID:" + row.cid);
        return Next::Row;
    }
    AddressSource source = SourceOf(parts, row.videoLink, std::max(row.videoPart, 1));
    TypedAnswer<WorkAnswer> answer = AskWaitingOutRateLimits(parts, source, stop);
    if (stop.stop_requested()) return Next::Stop;
    const long long count =
        std::min(ClampedInteger(answer.data.videos, kMaxVideoParts), answer.data.listed);
    if (!answer.Ok() || count < 1) {
        const std::string why = answer.status == AnswerStatus::BadCode ? answer.Message() : "";
        parts.services.logger.WriteLog(
            Quoted(row.title) + " 获取视频信息失败" + (why.empty() ? "" : "：" + why),
            LogLevel::Warn);
        report.refused.push_back(Quoted(row.title) + "：" +
                                 (why.empty() ? "获取视频信息失败" : why));
        // The site's risk control still refuses: the other videos would fare no better.
        if (answer.namesRetryAfter) {
            parts.services.logger.WriteLog("请求被风控拦截，其余视频未加入队列", LogLevel::Warn);
            return Next::Stop;
        }
        return Next::Row;
    }
    if (row.videoPart > 0) {
        // A row of one part, named already.
        if (row.videoPart > count) {
            parts.services.logger.WriteLog(Quoted(row.title) + " 获取视频信息失败", LogLevel::Warn);
            return Next::Row;
        }
        const ListEntry entry = answer.data.Entry(row.videoPart - 1);
        return AddStreams(parts, room, answer.data.streams,
                          ListPartRequest(row, row.title, entry.cid, source, count))
                   ? Next::Row
                   : Next::Stop;
    }
    const WorkAnswer listing = std::move(answer.data);
    for (long long part = 1; part <= count; ++part) {
        const ListEntry entry = listing.Entry(part - 1);
        const std::string name = count > 1 ? row.title + " " + entry.name : row.title;
        if (archiveOn && parts.archive->Archived(entry.cid)) {
            LogArchived(parts, report, name, "CID:" + entry.cid);
            continue;
        }
        source.part = static_cast<int>(part);
        if (part > 1) {
            answer = AskWaitingOutRateLimits(parts, source, stop);
            if (stop.stop_requested()) return Next::Stop;
            if (!answer.Ok()) {
                LogRefused(parts, report, name, answer);
                return Next::Row;
            }
        }
        if (!AddStreams(parts, room, part == 1 ? listing.streams : answer.data.streams,
                        ListPartRequest(row, name, entry.cid, source, count))) {
            return Next::Stop;
        }
    }
    return Next::Row;
}

}  // namespace

void QueueEpisodes(const QueueParts& parts, QueueButton button,
                   const std::vector<std::size_t>& rows, std::stop_token stop) {
    parts.window.BatchStarted(button);

    // The room is held for the whole batch, so a run started meanwhile cannot take it.
    std::optional<TaskReservation> room = parts.table.Reserve(static_cast<long long>(rows.size()));
    if (!room) {
        parts.services.dialogs.Message("总任务数量已到达上限，请重启本程序", "提示",
                                       DialogIcon::Information);
        parts.window.BatchEnded(button, BatchEnd::TableFull);
        return;
    }
    // An empty save folder is the working folder, as for the downloads themselves.
    const std::string saveFolder = parts.services.settings.Options().saveFolder;
    const std::string folder = saveFolder.empty() ? std::string(".") : saveFolder;
    if (!rows.empty() && !SaveFolderWritable(parts, folder)) {
        parts.window.BatchEnded(button, BatchEnd::Done);
        return;
    }

    std::set<std::string> seriesWritten;  // seasons: one parse may list several
    std::vector<TaskRequest> added;
    BatchReport report;
    for (const std::size_t r : rows) {
        const bool archiveOn =
            parts.archive != nullptr && parts.services.settings.Get(setting::kDownloadArchive);
        // The list may have been replaced meanwhile: each row carries its own link and part.
        const std::optional<VideoRow> row = parts.videoList.Row(r);
        if (!row) break;
        if (!row->videoLink.empty()) {
            if (QueueListVideo(parts, *room, *row, archiveOn, report, stop) == Next::Stop) break;
            continue;
        }
        if (archiveOn && parts.archive->Archived(row->cid)) {
            LogArchived(parts, report, row->title, "CID:" + row->cid);
            continue;
        }
        // What the request asks is kept with the task, so that addresses which run out while it
        // waits can be asked for again.
        const MainOptionValues options = parts.services.settings.Options();
        const AddressSource source = SourceOf(parts, row->link, row->part);
        const TypedAnswer<WorkAnswer> answer = AskWaitingOutRateLimits(parts, source, stop);
        if (stop.stop_requested()) break;
        if (!answer.Ok()) {
            // An episode the site refuses (大会员, a region) does not end the batch; the
            // site's rate limit, still in force after its waits, does.
            LogRefused(parts, report, row->title, answer);
            if (answer.RetryAfter()) {
                parts.services.logger.WriteLog("请求被风控拦截，其余视频未加入队列",
                                               LogLevel::Warn);
                break;
            }
            continue;
        }
        const WorkAnswer& work = answer.data;
        LogQualityShortfall(parts.services.logger, work, options.qualityValue, row->title);

        const StreamAnswer& streams = work.streams;
        const bool toSimplified = parts.services.settings.Get(setting::kToSimplified);
        const long long index = row->part - 1;  // the entry of the link's listing
        TaskParams params{
            .episodeTitle = row->title,
            .title = streams.title,
            .cid = row->cid,
            .origin = TaskOrigin::Manual,
            .videoUrl = streams.videoUrl,
            .audioUrl = streams.audioUrl,
            .mirror = streams.mirror,
            .subtitleUrl = ChooseSubtitleAddress(parts.service, streams.subtitles, toSimplified),
            .source = source,
            .avid = row->avid,
            .parts = row->parts,
            .extrasOf = EpisodeIds{row->avid, row->bvid, row->cid, work.Entry(index).episodeId,
                                   work.seasonId},
            .subtitles = streams.subtitles,
            .toSimplified = toSimplified};
        // A season goes into the media-library layout when the user wants it.
        const bool library = work.season && parts.services.settings.Get(setting::kLibraryLayout);
        if (library) {
            params.library = LibraryEpisode{streams.title, work.series, work.seasonId,
                                            row->part,     row->title,  work.Entry(index).aired,
                                            row->cid};
        }
        const TaskRequest request = BuildTask(parts.service, params);
        if (library && seriesWritten.insert(work.seasonId + "\n" + streams.title).second) {
            // The episodes do not depend on these files, and the next queuing of this
            // season writes them again.
            (void)WriteLibrarySeries(parts.service, parts.services.logger,
                                     parts.services.settings.Options().saveFolder, streams.title,
                                     work.series, work.seasonId);
        }
        if (parts.table.AddTaskChecked(request, &*room) != AddResult::Added) {
            parts.services.logger.WriteLog(
                "加入队列失败，可能队列中已有相同任务(CID:" + row->cid + ")", LogLevel::Warn);
        } else {
            added.push_back(request);
        }
    }
    parts.window.BatchEnded(button, BatchEnd::Done);
    if (const std::optional<std::string> text = BatchReportText(report);
        text && !stop.stop_requested()) {
        parts.services.dialogs.Message(
            *text, "提示", report.refused.empty() ? DialogIcon::Information : DialogIcon::Warning);
    }
    WarnOfLittleSpace(parts, folder, added, stop);
}

void EpisodeQueuer::Start(QueueButton button, std::vector<std::size_t> rows) {
    parts_.services.threads.Start(this,
                                  [this, button, rows = std::move(rows)](std::stop_token stop) {
                                      QueueEpisodes(parts_, button, rows, std::move(stop));
                                  });
}

EpisodeQueuer::~EpisodeQueuer() {
    parts_.services.threads.Stop(this);
}

void EpisodeQueuer::WaitForAll() {
    parts_.services.threads.Wait(this);
}

}  // namespace ferrodot
