// The part of an auto-task run that keeps a subscribed list of videos up to date.
#include <algorithm>

#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "autotask/auto_task_run.h"
#include "download/download_archive.h"
#include "download/file_names.h"
#include "download/task.h"
#include "download/task_builder.h"
#include "os/paths.h"
#include "service_client/answer_fields.h"
#include "service_client/list_page.h"
#include "service_client/parse_service.h"
#include "service_client/stream_wishes.h"

namespace ferrodot {
namespace {

// No video has more parts than this; a wild `data.videos` must not queue for hours.
constexpr long long kMaxParts = 1000;

std::string Quoted(const std::string& name) {
    return "“" + name + "”";
}

}  // namespace

// What the run keeps while it works on one list.
struct AutoTaskRun::ListRun {
    ListRun(std::string prefix, const AutoTaskRow& row, ParseService service)
        : prefix(std::move(prefix)),
          key(row.seasonId),
          url(row.listUrl),
          service(std::move(service)) {}

    std::string prefix;  // "任务 [ID:1] 《标题》(fav:345): "
    std::string key;
    std::string url;
    ParseService service;  // pinned to the list's endpoint
    int quality = 0;
    bool archiveOn = false;
    std::string title;
    std::string folder;
    std::vector<ListVideo> videos;
    bool blocked = false;  // the site's risk control keeps refusing: the rest waits
};

AutoTaskRun::Step AutoTaskRun::RunList(int position, const AutoTaskRow& row) {
    std::string prefix =
        "任务 [ID:" + std::to_string(position) + "] 《" + row.title + "》(" + row.seasonId + "): ";
    if (!Log(prefix + "开始解析")) return Step::EndRun;
    // The address goes into a form and into the downloader's addresses.
    if (!IsUsablePageAddress(row.listUrl)) {
        return Log(prefix + "列表地址无效，跳过", LogLevel::Error) ? Step::Next : Step::EndRun;
    }
    const std::string endpoint = row.endpoint == kDefaultEndpointEntry
                                     ? context_.services.settings.DefaultEndpoint()
                                     : row.endpoint;
    context_.services.settings.UseEndpoint(endpoint);
    ListRun list(std::move(prefix), row, context_.service.AtEndpoint(endpoint));
    list.quality = context_.services.settings.Options().qualityValue;
    list.archiveOn =
        context_.archive != nullptr && context_.services.settings.Get(setting::kDownloadArchive);

    if (!ReadList(list)) return gate_.Closed() ? Step::EndRun : Step::Next;
    list.folder = TaskFolder(context_.services.settings.Options().saveFolder, list.title,
                             context_.services.settings.Get(setting::kAutoTaskFolder));
    long long known = 0;
    for (const ListVideo& video : list.videos) {
        if (Known(list, video.avid, "")) {
            ++known;
            continue;
        }
        if (QueueListVideo(list, video) == Step::EndRun) return Step::EndRun;
        if (list.blocked) {
            // The site limits the access rate: the other lists and seasons wait as well.
            return Log(list.prefix + "请求被风控拦截，其余视频留待下次运行", LogLevel::Warn)
                       ? Step::EndRound
                       : Step::EndRun;
        }
    }
    if (known > 0 && !Log(list.prefix + "已跳过 " + std::to_string(known) + " 个下载过的视频")) {
        return Step::EndRun;
    }
    return gate_.Closed() ? Step::EndRun : Step::Next;
}

// Every page of the list, in order; a page that fails after the first ends the reading, and
// the videos read so far are still worked on.
bool AutoTaskRun::ReadList(ListRun& list) {
    for (long long page = 1; page > 0;) {
        TypedAnswer<WorkAnswer> answer = list.service.AutoListingPage(list.url, list.quality, page);
        if (gate_.Closed()) return false;
        ListPageAnswer read;
        if (answer.Ok()) read = std::move(answer.data.list);
        const bool ours = read.IsList() && read.key == list.key;
        if (!ours && page == 1) {
            Log(list.prefix + (answer.Ok() ? "返回的不是该视频列表，跳过" : answer.FailureText()),
                LogLevel::Error);
            return false;
        }
        if (!ours) {
            return Log(list.prefix + "列表未读完（第" + std::to_string(page) + "页）：" +
                           (answer.Ok() ? "返回的不是同一个列表" : answer.FailureText()),
                       LogLevel::Error);
        }
        if (page == 1) list.title = read.title;
        const auto room = static_cast<std::size_t>(kMaxListVideos) - list.videos.size();
        if (read.videos.size() > room) read.videos.resize(room);
        // The rows of a video's parts come one after another: the run works per video.
        for (ListVideo& video : read.videos) {
            if (video.part > 1 && !list.videos.empty() && list.videos.back().url == video.url)
                continue;
            list.videos.push_back(std::move(video));
        }
        if (list.videos.size() >= static_cast<std::size_t>(kMaxListVideos)) break;
        page = read.nextPage;
    }
    return true;
}

// Fetched by an earlier run of this list, or, with the download record on, by anyone. With an
// empty `cid` the question is whether every part of the video was.
bool AutoTaskRun::Known(const ListRun& list, const std::string& avid,
                        const std::string& cid) const {
    DownloadArchive* archive = context_.archive;
    if (archive == nullptr) return false;
    if (cid.empty()) {
        return archive->VideoFetchedForList(list.key, avid) ||
               (list.archiveOn && archive->VideoArchived(avid));
    }
    return archive->FetchedForList(list.key, cid) || (list.archiveOn && archive->Archived(cid));
}

// The parts of one video that are new to the list, each queued with addresses that the
// downloader resolves when the task starts.
AutoTaskRun::Step AutoTaskRun::QueueListVideo(ListRun& list, const ListVideo& video) {
    if (video.url.empty()) {
        return Log(Quoted(video.name) + " 视频地址无效，跳过", LogLevel::Error) ? Step::Next
                                                                                : Step::EndRun;
    }
    const TypedAnswer<WorkAnswer> answer = list.service.AutoListing(video.url, list.quality);
    if (gate_.Closed()) return Step::EndRun;
    const long long count =
        std::min(ClampedInteger(answer.data.videos, kMaxParts), answer.data.listed);
    // Asking for each further video would only be refused the same way.
    list.blocked = answer.RetryAfter().has_value();
    if (!answer.Ok() || count < 1) {
        const std::string why = answer.Ok() ? "没有分P" : answer.FailureText();
        return Log(Quoted(video.name) + " 获取视频信息失败：" + why, LogLevel::Error)
                   ? Step::Next
                   : Step::EndRun;
    }
    std::string videoTitle = answer.data.title;
    if (videoTitle.empty()) videoTitle = video.name;
    const MainOptionValues options = context_.services.settings.Options();
    const StreamWishes wishes =
        WishesOf(context_.services.settings.Get(setting::kVideoCodec), options.outputFormat);
    for (long long part = 1; part <= count; ++part) {
        const ListEntry entry = answer.data.Entry(part - 1);
        if (Known(list, video.avid, entry.cid)) continue;
        std::string name = count > 1 ? videoTitle + " " + entry.name : videoTitle;
        if (context_.services.settings.Get(setting::kAutoTaskTitle)) name = list.title + " " + name;
        if (FileExists(JoinPath(list.folder, OutputFileName(name, options.outputFormat)))) {
            if (!Log(Quoted(name) + " 存在同名文件，跳过")) return Step::EndRun;
            continue;
        }
        if (QueueIsFull()) return Step::EndRun;
        std::string subtitleUrl;
        if (context_.services.settings.SubtitleMode() != 0) {
            const TypedAnswer<std::vector<SubtitleEntry>> subtitles =
                list.service.SubtitleList({entry.avid, entry.bvid, entry.cid, "", ""});
            if (gate_.Closed()) return Step::EndRun;
            if (!subtitles.Ok()) {
                if (!Log(Quoted(name) + " 获取字幕失败", LogLevel::Error)) return Step::EndRun;
                continue;
            }
            subtitleUrl = SubtitleAddress(list.service, subtitles.data);
        }
        const int p = static_cast<int>(part);
        TaskParams params;
        params.episodeTitle = name;
        params.title = list.title;
        params.cid = entry.cid;
        params.origin = TaskOrigin::AutoTask;
        params.videoUrl =
            list.service.DirectStreamAt(video.url, p, list.quality, DashStream::Video, wishes);
        params.audioUrl =
            list.service.DirectStreamAt(video.url, p, list.quality, DashStream::Audio, wishes);
        params.subtitleUrl = subtitleUrl;
        params.avid = video.avid;
        params.parts = static_cast<int>(count);
        params.listKey = list.key;
        const Step step = Add(BuildTask(list.service, params), "", name);
        if (step == Step::EndRun) return Step::EndRun;
    }
    return Step::Next;
}

}  // namespace ferrodot
