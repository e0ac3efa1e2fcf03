/*
 * Restores the task table from its queue file at start and rewrites the file from a thread as the
 * table changes. A table change calls Changed, which sets dirty_ and wakes Run; Run lets a burst
 * gather and calls Flush, which compares the table's kept rows with written_ and saves a
 * difference. Locks are taken in the order writeMutex_, table lock, mutex_, since Flush reads the
 * table while writing and the hook runs inside the table's lock.
 */
#include "download/task_queue_keeper.h"

#include <chrono>
#include <utility>

#include "app/background_threads.h"
#include "app/logger.h"
#include "download/file_names.h"
#include "download/task_table.h"
#include "net/ascii_text.h"
#include "os/paths.h"

namespace ferrodot {

namespace {

// Changes that come close together (a batch being queued) are written once.
constexpr std::chrono::milliseconds kGatherTime{200};

// The ids name the row's files and its folders hold them: each must keep them inside the save
// folder, whatever the file was edited to say (links and ".." resolved).
bool StaysInside(const TaskRequest& row, const std::string& saveFolder) {
    if (!IsPlainId(row.cid) || (!row.avid.empty() && !IsPlainId(row.avid))) return false;
    if (!row.folder.empty() && !IsInsideFolder(row.folder, saveFolder)) return false;
    return row.extras.folder.empty() ||
           IsInsideFolder(JoinPath(saveFolder, row.extras.folder), saveFolder);
}

}  // namespace

TaskQueueKeeper::TaskQueueKeeper(TaskTable& table, std::string path, Logger& logger,
                                 BackgroundThreads& threads)
    : table_(table), path_(std::move(path)), logger_(logger), threads_(threads) {}

TaskQueueKeeper::~TaskQueueKeeper() {
    // The hook captures this, so it goes first; the table swaps it under the lock it calls it
    // with, so no call is still under way afterwards. The last Flush also retries a write that
    // failed earlier.
    table_.SetChangeHook({});
    threads_.Stop(this);
    Flush();
}

void TaskQueueKeeper::Start(const std::string& saveFolder) {
    LoadedQueue loaded = LoadQueueFile(path_);
    if (loaded.broken) {
        logger_.WriteLog("任务队列文件无法读取，已另存为 " + path_ + ".broken", LogLevel::Warn);
    }
    if (loaded.refused) {
        logger_.WriteLog("任务队列文件 " + path_ + " 不是普通文件或过大，未读取也不会改写",
                         LogLevel::Warn);
    }
    const std::size_t read = loaded.rows.size();
    std::erase_if(loaded.rows, [&](const KeptTask& row) {
        if (StaysInside(row.request, saveFolder)) return false;
        logger_.WriteLog(
            "任务“" + row.request.episodeTitle + "”的文件不在保存目录中，已从队列中移除",
            LogLevel::Warn);
        return true;
    });
    const std::size_t restored = table_.Restore(std::move(loaded.rows));
    // Counts the rows erased above and those Restore cut for capacity: 10 read, 2 outside the
    // folder, 8 restored gives 2.
    const std::size_t dropped = read - restored;
    if (read > 0) {
        logger_.WriteLog("已恢复上次的任务队列（" + std::to_string(restored) + " 个任务" +
                             (dropped > 0 ? "，" + std::to_string(dropped) + " 个未恢复" : "") +
                             "）",
                         dropped > 0 ? LogLevel::Warn : LogLevel::Info);
    }
    {
        std::lock_guard lock(writeMutex_);
        written_ = table_.KeptRows();
        refused_ = loaded.refused;
        // What was dropped leaves the file too, not only at the next change.
        stale_ = dropped > 0;
    }
    // Set after Restore, so putting the rows back does not count as a change.
    table_.SetChangeHook([this] { Changed(); });
    threads_.Start(this, [this](std::stop_token stop) { Run(stop); });
    if (dropped > 0) Changed();
}

void TaskQueueKeeper::Changed() {
    // Called with the table locked: only note it.
    std::lock_guard lock(mutex_);
    dirty_ = true;
    wake_.notify_all();
}

void TaskQueueKeeper::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return dirty_; })) {
        // The predicate stays false, so this lasts the whole gather time unless a stop ends it
        // early.
        wake_.wait_for(lock, stop, kGatherTime, [] { return false; });
        // Cleared before the write, so a change made during Flush sets it again and gets another
        // round. mutex_ is released meanwhile, because the hook waits for it while holding the
        // table lock that Flush needs.
        dirty_ = false;
        lock.unlock();
        Flush();
        lock.lock();
    }
}

void TaskQueueKeeper::Flush() {
    std::lock_guard lock(writeMutex_);
    if (refused_) return;
    std::vector<KeptTask> rows = table_.KeptRows();
    if (rows == written_ && !stale_) return;
    if (!SaveQueueFile(path_, rows)) {
        // written_ keeps its old value, so the next Flush tries again; only the first failure in a
        // row is logged.
        if (!failing_) logger_.WriteLog("保存任务队列失败：" + path_, LogLevel::Warn);
        failing_ = true;
        return;
    }
    failing_ = false;
    stale_ = false;
    written_ = std::move(rows);
}

}  // namespace ferrodot
