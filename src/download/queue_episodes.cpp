#include "download/queue_episodes.h"

#include "app/background_threads.h"
#include "app/dialogs.h"
#include "app/logger.h"
#include "app/main_options.h"
#include "app/settings_store.h"
#include "download/task.h"
#include "download/task_table.h"
#include "service_client/answer_fields.h"
#include "service_client/parse_service.h"
#include "service_client/video_list.h"

namespace ferrodot {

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

void QueueEpisodes(const QueueParts& parts, QueueButton button,
                   const std::vector<std::size_t>& rows) {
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

    for (const std::size_t r : rows) {
        // What the request asks is kept with the task, so that addresses which run out while it
        // waits can be asked for again.
        const AddressSource source{.endpoint = parts.service.Endpoint(),
                                   .link = parts.window.LinkText(),
                                   .part = static_cast<int>(r) + 1,
                                   .quality = parts.options.Get().qualityValue,
                                   .mirrorWish = parts.settings.Get(setting::kMirrorDownload)};
        const ServiceAnswer answer =
            parts.service.AtEndpoint(source.endpoint)
                .AutoStreams(source.link, source.part, source.quality, source.mirrorWish);
        const std::optional<VideoRow> row = parts.videoList.Row(r);
        if (!answer.Ok() || !row) break;

        const StreamAnswer streams = ReadStreams(answer.json);
        const bool toSimplified = parts.settings.Get(setting::kToSimplified);
        const std::string subtitle =
            ChooseSubtitleAddress(parts.service, streams.subtitles, toSimplified);
        const TaskRequest request{.videoUrl = streams.videoUrl,
                                  .audioUrl = streams.audioUrl,
                                  .episodeTitle = row->title,
                                  .title = streams.title,
                                  .cid = row->cid,
                                  .subtitleUrl = subtitle,
                                  .origin = TaskOrigin::Manual,
                                  .mirror = streams.mirror,
                                  .source = source};
        if (parts.table.AddTaskChecked(request, &*room) != AddResult::Added) {
            parts.logger.WriteLog("加入队列失败，可能队列中已有相同任务(CID:" + row->cid + ")",
                                  LogLevel::Warn);
        }
    }
    parts.window.SetQueueButtonEnabled(button, true);
    parts.window.SetParseButtonEnabled(true);
}

void EpisodeQueuer::Start(QueueButton button, std::vector<std::size_t> rows) {
    threads_.Start(this, [this, button, rows = std::move(rows)](std::stop_token) {
        QueueEpisodes(parts_, button, rows);
    });
}

EpisodeQueuer::~EpisodeQueuer() {
    threads_.Stop(this);
}

void EpisodeQueuer::WaitForAll() {
    threads_.Wait(this);
}

}  // namespace ferrodot
