#include "download/queue_episodes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/background_threads.h"
#include "app/dialogs.h"
#include "app/logger.h"
#include "app/main_options.h"
#include "app/quality_items.h"
#include "app/settings_store.h"
#include "download/episode_extras.h"
#include "download/expected_size.h"
#include "download/failure_classifier.h"
#include "download/task.h"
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

void LogQualityShortfall(Logger& logger, const JsonDocument& json, int asked,
                         const std::string& episodeTitle) {
    const std::string why = json.GetText("data.quality_note");
    const auto got = static_cast<int>(ClampedInteger(json.GetNumber("data.quality"), 1000));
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
    parts.logger.WriteLog("保存位置无法写入（" + reason + "）：" + folder, LogLevel::Warn);
    parts.dialogs.Message(
        "保存位置无法写入文件：\n" + folder + "\n（" + reason + "）\n请换一个保存位置后再下载。",
        "提示", DialogIcon::Warning);
    return false;
}

// Warns when the tasks just queued may need more room than the save folder has left.
void WarnOfLittleSpace(const QueueParts& parts, const std::string& folder,
                       const std::vector<TaskRequest>& added) {
    if (parts.sizes == nullptr || added.empty()) return;
    const std::optional<std::uint64_t> free = FreeBytes(folder);
    if (!free) return;
    const std::optional<std::uint64_t> expected =
        ExpectedBytes(*parts.sizes, added, parts.service.Identity().siteUrl + "/");
    if (!expected || *expected <= *free) return;
    const std::string text = "保存位置剩余空间约 " + SizeText(*free) + "，新加入的 " +
                             std::to_string(added.size()) + " 个任务预计需要约 " +
                             SizeText(*expected) + "，空间可能不够。";
    parts.logger.WriteLog(text, LogLevel::Warn);
    parts.dialogs.Message(text, "提示", DialogIcon::Warning);
}

}  // namespace

void QueueEpisodes(const QueueParts& parts, QueueButton button,
                   const std::vector<std::size_t>& rows, std::stop_token stop) {
    parts.window.SetQueueButtonEnabled(button, false);
    parts.window.SetParseButtonEnabled(false);

    // The room is held for the whole batch, so a run started meanwhile cannot take it.
    std::optional<TaskReservation> room = parts.table.Reserve(static_cast<long long>(rows.size()));
    if (!room) {
        parts.dialogs.Message("总任务数量已到达上限，请重启本程序", "提示",
                              DialogIcon::Information);
        // The parse button stays off: the message asks for a restart.
        parts.window.SetQueueButtonEnabled(button, true);
        return;
    }
    // An empty save folder is the working folder, as for the downloads themselves.
    const std::string saveFolder = parts.options.Get().saveFolder;
    const std::string folder = saveFolder.empty() ? std::string(".") : saveFolder;
    if (!rows.empty() && !SaveFolderWritable(parts, folder)) {
        parts.window.SetQueueButtonEnabled(button, true);
        parts.window.SetParseButtonEnabled(true);
        return;
    }

    bool seriesWritten = false;
    std::vector<TaskRequest> added;
    for (const std::size_t r : rows) {
        // What the request asks is kept with the task, so that addresses which run out while it
        // waits can be asked for again.
        const MainOptionValues options = parts.options.Get();
        const AddressSource source{
            .endpoint = parts.service.Endpoint(),
            .link = parts.window.LinkText(),
            .part = static_cast<int>(r) + 1,
            .quality = options.qualityValue,
            .mirrorWish = parts.settings.Get(setting::kMirrorDownload),
            .wishes = WishesOf(parts.settings.Get(setting::kVideoCodec), options.outputFormat)};
        const ParseService service = parts.service.AtEndpoint(source.endpoint);
        auto ask = [&] {
            return service.AutoStreams(source.link, source.part, source.quality, source.mirrorWish,
                                       source.wishes);
        };
        ServiceAnswer answer = ask();
        // While the site limits the access rate the rest of the batch waits instead of being
        // dropped.
        for (int waits = 0; waits < kMaxRateLimitWaits && answer.RetryAfter(); ++waits) {
            const std::chrono::seconds wait = *answer.RetryAfter();
            parts.logger.WriteLog(RateLimitText(wait.count()), LogLevel::Warn);
            if (!WaitUnlessStopped(stop, wait)) break;
            answer = ask();
        }
        const std::optional<VideoRow> row = parts.videoList.Row(r);
        if (!answer.Ok() || !row || stop.stop_requested()) break;
        LogQualityShortfall(parts.logger, answer.json, options.qualityValue, row->title);

        const StreamAnswer streams = ReadStreams(answer.json);
        const bool toSimplified = parts.settings.Get(setting::kToSimplified);
        const std::string subtitle =
            ChooseSubtitleAddress(parts.service, streams.subtitles, toSimplified);
        TaskRequest request{.videoUrl = streams.videoUrl,
                            .audioUrl = streams.audioUrl,
                            .episodeTitle = row->title,
                            .title = streams.title,
                            .cid = row->cid,
                            .subtitleUrl = subtitle,
                            .origin = TaskOrigin::Manual,
                            .mirror = streams.mirror,
                            .source = source};
        const long long index = static_cast<long long>(r);
        const std::string seasonId = answer.json.GetText("data.season_id");
        request.extras =
            EpisodeExtras(parts.service, streams.subtitles, toSimplified,
                          {row->avid, row->bvid, row->cid,
                           answer.json.GetText(ListEntryPath(index, "episode_id")), seasonId});
        // A season goes into the media-library layout when the user wants it.
        if (answer.json.GetText("data.bangumi") == "true" &&
            parts.settings.Get(setting::kLibraryLayout)) {
            const SeriesDetails series = ReadSeriesDetails(answer.json);
            PlaceInLibrary(request, {streams.title, series, seasonId, static_cast<int>(r) + 1,
                                     row->title, ReadAired(answer.json, index), row->cid});
            if (!seriesWritten) {
                WriteLibrarySeries(parts.service, parts.options.Get().saveFolder, streams.title,
                                   series, seasonId, ReadAired(answer.json, 0));
                seriesWritten = true;
            }
        }
        if (parts.table.AddTaskChecked(request, &*room) != AddResult::Added) {
            parts.logger.WriteLog("加入队列失败，可能队列中已有相同任务(CID:" + row->cid + ")",
                                  LogLevel::Warn);
        } else {
            added.push_back(request);
        }
    }
    parts.window.SetQueueButtonEnabled(button, true);
    parts.window.SetParseButtonEnabled(true);
    WarnOfLittleSpace(parts, folder, added);
}

void EpisodeQueuer::Start(QueueButton button, std::vector<std::size_t> rows) {
    threads_.Start(this, [this, button, rows = std::move(rows)](std::stop_token stop) {
        QueueEpisodes(parts_, button, rows, std::move(stop));
    });
}

EpisodeQueuer::~EpisodeQueuer() {
    threads_.Stop(this);
}

void EpisodeQueuer::WaitForAll() {
    threads_.Wait(this);
}

}  // namespace ferrodot
