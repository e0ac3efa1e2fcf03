#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/services.h"
#include "download/cache_cleaner.h"
#include "download/download_worker.h"
#include "download/downloader_choice.h"
#include "download/queue_clock.h"
#include "download/queue_episodes.h"
#include "download/queue_pause.h"
#include "download/queue_timer.h"
#include "download/task_table.h"
#include "ui/qt_ui_thread.h"
#include "ui/task_list_adapter.h"

class QPushButton;

namespace ferrodot {

class HttpClient;
class TaskListActions;
class TaskQueueKeeper;
class MainWindow;
class DownloadArchive;
class ParseService;
class RunSlot;
class VideoList;

struct DownloadControllerParts {
    MainWindow& window;
    const ParseService& service;
    const VideoList& videoList;
    Services services;
    std::string programFolder;           // wget and ffmpeg are looked for here first
    std::string siteUrl;                 // the Referer of stream downloads
    std::function<void()> shutdown;      // the program's Shutdown (UI thread)
    RunSlot& autoTaskRun;                // the queue clock waits for it and stops it
    std::string queueFile{};             // where the task table is kept; "": kept nowhere
    HttpClient* streamSizes = nullptr;   // asks stream servers for sizes before queuing
    DownloadArchive* archive = nullptr;  // finished files are recorded, queuing asks it
    FreeSpace freeSpace{};               // empty: the file system's own count
};

// The download engine on the main window: 下载所有视频 / 下载选中视频 (and the list's double-click
// and menu item), 任务列表框, 停止选中任务, 停止所有任务, 清理缓存 and 队列时钟.
class DownloadController final : public QObject, private QueueTimer, private QueueWindow {
    Q_OBJECT

  public:
    explicit DownloadController(DownloadControllerParts parts, QObject* parent = nullptr);
    // Stops the workers that still run and waits for every thread of the engine; the owner of
    // the threads should have stopped them all before, while serving events.
    ~DownloadController() override;

    TaskTable& tasks() { return *table_; }
    // The context menu and keys of 任务列表框.
    TaskListActions& taskActions() { return *actions_; }
    // The kill step of the shutdown: the wget processes of the running downloads; the queue
    // file is written once more.
    void StopRunningDownloads();
    // Puts the tasks kept from the last run back into the table (start-up).
    void RestoreQueue();
    // Tasks that still wait or run.
    int UnfinishedTasks() const { return table_->UnfinishedRows(); }

    // After the queue clock's restart: the program to start once this one has let go of its
    // single-instance guard, or an empty program.
    struct Relaunch {
        std::string program;
        std::vector<std::string> args;
    };
    Relaunch PendingRelaunch() const;

  private:
    // QueueTimer
    void SetPeriod(std::chrono::milliseconds period) override;
    void TickSoon() override;
    // QueueWindow: the batch's button and 解析 are off while it runs.
    void BatchStarted(QueueButton batch) override;
    void BatchEnded(QueueButton batch, BatchEnd end) override;
    QPushButton& BatchButton(QueueButton batch) const;

    void QueueAll();
    void QueueSelected();
    void StopSelected();

    DownloadControllerParts parts_;
    QtUiThread ui_;             // outlives the threads below, whose updates it carries
    mutable std::mutex mutex_;  // relaunch_
    Relaunch relaunch_;
    TaskListAdapter taskList_;
    DownloaderChoice downloaders_;
    QueuePause pause_;  // the workers begin it, the queue clock keeps to it
    WorkerEnvironment env_;
    std::unique_ptr<TaskTable> table_;
    std::unique_ptr<TaskQueueKeeper> keeper_;  // goes before the table it follows
    std::unique_ptr<TaskListActions> actions_;
    std::unique_ptr<EpisodeQueuer> queuer_;
    std::unique_ptr<QueueClock> clock_;
    std::unique_ptr<CacheCleaner> cleaner_;
};

}  // namespace ferrodot
