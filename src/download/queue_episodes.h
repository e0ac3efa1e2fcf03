#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/services.h"

namespace ferrodot {

class BackgroundThreads;
class HttpClient;
class DownloadArchive;
class Logger;
class ParseService;
class TaskTable;
class VideoList;
struct SubtitleEntry;
struct WorkAnswer;

// The bytes that may still be written in a folder, nullopt when that cannot be told.
using FreeSpace = std::function<std::optional<std::uint64_t>(const std::string& folder)>;

// The batch a queuing run is: every row of the list (按钮6) or the selected rows (按钮1).
enum class QueueButton { DownloadAll, DownloadSelected };

// How a queuing run ended: its rows went through (or it stopped early), or the task table was
// full, and takes no task until the program starts again.
enum class BatchEnd { Done, TableFull };

// What queuing tells the main window, which decides what its controls do meanwhile. Called from
// the queuing thread, so an implementation only posts its changes.
class QueueWindow {
  public:
    virtual ~QueueWindow() = default;
    virtual void BatchStarted(QueueButton batch) = 0;
    virtual void BatchEnded(QueueButton batch, BatchEnd end) = 0;
};

// Everything a queuing run works with; all of it outlives the queuer.
struct QueueParts {
    TaskTable& table;
    const ParseService& service;
    Services services;
    const VideoList& videoList;
    QueueWindow& window;
    // Asks the stream servers for sizes, for the warning that the save folder may not have room
    // for a batch; without it there is no such warning.
    HttpClient* sizes = nullptr;
    DownloadArchive* archive = nullptr;  // what was downloaded before; none: nothing is skipped
    FreeSpace freeSpace{};               // empty: the file system's own count (FreeBytes)
};

// The subtitle a queued episode gets: the first "zh-Hans" one (even with an empty address, which
// means none), else the first with an address. Its complete conversion address, or "".
std::string ChooseSubtitleAddress(const ParseService& service,
                                  const std::vector<SubtitleEntry>& subtitles,
                                  bool traditionalToSimplified);

// The warning that the account got a lower quality than asked for, when a stream answer says so
// (its quality below `asked`, with a reason).
void LogQualityShortfall(Logger& logger, const WorkAnswer& streams, int asked,
                         const std::string& episodeTitle);

// One queuing run over `rows` (0-based positions in the video list, in order): one stream
// request per row, for the row's part of the link it was listed from, one task per good answer.
// Stops silently at the first bad answer; an answer that asks to wait for the site's access rate is
// waited for (logged, ended by `stop`) and asked again a few times first. Refuses, with a box, a
// save folder that cannot be written; warns when the batch may not fit into the space left there.
// Blocks. A row of a list of videos asks for its video's own page instead and becomes one task per
// part of that video; a video that cannot be had is logged and passed over. With the download
// record on, parts and episodes downloaded before are logged and passed over.
void QueueEpisodes(const QueueParts& parts, QueueButton button,
                   const std::vector<std::size_t>& rows, std::stop_token stop = {});

// Runs QueueEpisodes on threads of the services' threads. Destroying it waits for them.
class EpisodeQueuer {
  public:
    explicit EpisodeQueuer(QueueParts parts) : parts_(std::move(parts)) {}
    ~EpisodeQueuer();
    EpisodeQueuer(const EpisodeQueuer&) = delete;
    EpisodeQueuer& operator=(const EpisodeQueuer&) = delete;

    // "下载所有视频" (every row, first to last) and "下载选中视频" (the selected rows).
    void Start(QueueButton button, std::vector<std::size_t> rows);
    void WaitForAll();

  private:
    QueueParts parts_;
};

}  // namespace ferrodot
