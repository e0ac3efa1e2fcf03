#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/services.h"
#include "autotask/auto_task_list.h"
#include "autotask/run_gate.h"
#include "download/episode_extras.h"
#include "service_client/parse_service.h"

namespace ferrodot {

class Dialogs;
class DownloadArchive;
class ParseService;
class RunSlot;
class TaskTable;
struct ListVideo;
struct TaskRequest;

// Everything a run reads or changes, owned by the composition root.
struct AutoTaskRunContext {
    AutoTaskList& list;
    TaskTable& tasks;
    const ParseService& service;
    Services services;  // the run points the current endpoint at each season's
    EndpointBox& box;
    DownloadArchive* archive = nullptr;  // what was fetched before; none: lists queue everything
};

// One walk over the subscribed seasons and lists: queues every episode whose file does not exist
// yet and, when asked to, removes the seasons that are complete and fully downloaded; queues
// every part of a list's videos that the list's earlier runs have not fetched (nor, with the
// download record on, anything else).
class AutoTaskRun {
  public:
    enum class Outcome { Finished, QueueFull, Stopped };

    AutoTaskRun(const AutoTaskRunContext& context, RunGate& gate);
    Outcome Run();

  private:
    struct Season;
    struct ListRun;
    // EndRound: the rest of the seasons are left for the next run, which then ends as usual.
    enum class Step { Next, EndRound, EndRun };

    Step RunSeason(int position, const AutoTaskRow& row);
    Step QueueEpisode(Season& season, int episode);
    Step QueueSingleEpisode(Season& season);
    Step AddToQueue(Season& season, int episode, const std::string& episodeTitle,
                    const ListEntry& entry, const std::string& subtitleUrl,
                    const std::vector<SubtitleEntry>& subtitles, const std::string& logPrefix);
    bool Downloaded(const Season& season, int episode, const std::string& name,
                    const ListEntry& entry) const;
    LibraryEpisode LibraryOf(const Season& season, int episode, const ListEntry& entry) const;
    // The task's streams are asked for by the downloader when it starts; false when the table is
    // full or the run was stopped. `added`, when given, is set once the task is in the table.
    Step Add(const TaskRequest& request, const std::string& logPrefix, const std::string& logName,
             bool* added = nullptr);
    std::string SubtitleAddress(const ParseService& service,
                                const std::vector<SubtitleEntry>& subtitles) const;
    // A subscribed list of videos (auto_task_list_run.cpp).
    Step RunList(int position, const AutoTaskRow& row);
    bool ReadList(ListRun& list);
    Step QueueListVideo(ListRun& list, const ListVideo& video);
    bool Known(const ListRun& list, const std::string& avid, const std::string& cid) const;
    // With the download record on: the episode is in it, said as queuing by hand says it.
    bool SkippedByRecord(const std::string& logName, const std::string& cid);
    bool QueueIsFull();
    Step AfterFailure(const AnswerVerdict& answer);
    void CheckFinished(const Season& season);
    bool Log(const std::string& line, LogLevel level = LogLevel::Info);

    const AutoTaskRunContext& context_;
    RunGate& gate_;
    std::vector<AutoTaskPosition> pendingRemovals_;
};

// Starts a run in `slot` unless one is running; then shows the refusal instead and gives false.
// Stopping the slot closes the run's gate: the run makes no change after it, and a change that
// is under way (a task being added, the list file being written) completes first.
[[nodiscard]] bool StartAutoTaskRun(RunSlot& slot, const AutoTaskRunContext& context,
                                    Dialogs& dialogs);

// Most seasons a run notes for removal; later ones wait for the next run.
inline constexpr std::size_t kMaxPendingRemovals = 100;

}  // namespace ferrodot
