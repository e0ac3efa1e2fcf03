#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "download/task.h"
#include "download/task_queue_file.h"

namespace ferrodot {

class BackgroundThreads;
class ChildProcess;
class Logger;
class QueueTimer;
class TaskListView;
class TaskTable;
class WorkerLink;

// Why an add did or did not append a row.
enum class [[nodiscard]] AddResult{Added, Duplicate, Full};

// Room held in the table for a batch of rows: other adds count it as taken until the batch uses
// it or the reservation goes.
class TaskReservation {
  public:
    TaskReservation(TaskReservation&& other) noexcept
        : table_(std::exchange(other.table_, nullptr)), rows_(other.rows_) {}
    TaskReservation& operator=(TaskReservation&&) = delete;
    ~TaskReservation();

  private:
    friend class TaskTable;
    TaskReservation(TaskTable& table, int rows) : table_(&table), rows_(rows) {}

    TaskTable* table_;
    int rows_;
};

// Every download task of this run, with its counters. One lock covers all of it. Rows are
// numbered from 1 in the order they came; a row the user removes keeps its number (nothing is
// renumbered or reused), so `count` still counts it.
// Rows kept from the last run come first: the ended ones (failed, stopped, cancelled), which
// the clock has passed already and which do not count towards the run's capacity, then the
// waiting ones, which count like any row added now.
// The list view, the timer and the change hook are called under that lock and must only post
// their changes.
class TaskTable {
  public:
    // The body of a row's worker thread; it reaches its row only through the link.
    using WorkerBody = std::function<void(WorkerLink)>;

    // Each started row's worker runs on a thread of `threads`. With a `logger`, a row that
    // starts, ends, fails, is stopped or is cancelled writes a line there.
    TaskTable(TaskListView& view, QueueTimer& timer, BackgroundThreads& threads,
              Logger* logger = nullptr);
    // Stops every worker that still runs (its processes are killed) and waits for it.
    ~TaskTable();
    TaskTable(const TaskTable&) = delete;
    TaskTable& operator=(const TaskTable&) = delete;

    void SetWorkerBody(WorkerBody body);
    // Called under the lock whenever what KeptRows gives may have changed.
    void SetChangeHook(std::function<void()> hook);

    // Appends a queued row ("排队中") and restarts the queue clock. false, with nothing changed,
    // when a row with the same CID is queued or running, or when the table has no room.
    bool AddTask(const TaskRequest& request) { return AddTaskChecked(request) == AddResult::Added; }
    // The same, saying why nothing was added. The duplicate check, the room check and the append
    // are one step under the lock. A row taken from `room` needs no further room.
    AddResult AddTaskChecked(const TaskRequest& request, TaskReservation* room = nullptr);
    // Holds room for `rows` more rows; nullopt, with nothing held, when there is not that much.
    std::optional<TaskReservation> Reserve(long long rows);
    // Rows that an add without a reservation could still append.
    int FreeRows() const;
    // Takes the next waiting row in turn: starts its worker, or marks a cancelled row
    // "任务队列异常". Does nothing when no row waits.
    void StartNext();
    // Stops a running row ("已终止", its processes killed at once) or cancels a queued one
    // ("已取消排队"); rows that have ended are left alone. Rows from 1.
    void StopTask(int row) { EndTask(row, TaskPhase::Stopped); }
    // The same for a pause: the row reads "已暂停" whether it ran or waited, the clock passes it
    // without a word, and the queue file keeps it as paused.
    void PauseTask(int row) { EndTask(row, TaskPhase::Paused); }
    // After every row was stopped: nothing that still waits will be started.
    void SkipWaitingRows();
    // The kill step of the shutdown: stops the active rows without a status change, which kills
    // their downloads; their workers do nothing further. A join under way is not killed here:
    // its worker drops it, and it ends with the program.
    void KillRunningDownloads();

    // Takes a row out of the table and the list: a running row is stopped first, a waiting one
    // will never start. The files it has written so far (nothing when it never started);
    // nullopt when there is no such row.
    std::optional<std::vector<std::string>> RemoveTask(int row);
    // Queues a failed, stopped, paused or cancelled row again: a new row at the end, in the old
    // row's folder so that it resumes its files, takes the old row's place, which goes; it asks for
    // its addresses anew when it starts. Added, or why not (nothing changes then); Duplicate
    // also for a row that cannot be queued again.
    AddResult Requeue(int row);
    // The rows that have finished (with their file), in order.
    std::vector<int> FinishedRows() const;
    // How many rows still wait or run.
    int UnfinishedRows() const;

    // The rows worth keeping for the next run, in order: each waiting or running row (as
    // waiting), and each failed, stopped, paused or cancelled one unless its episode was queued
    // again.
    std::vector<KeptTask> KeptRows() const;
    // Puts the rows of the last run into a table that has none yet, the ended rows first; at
    // most a capacity of each, the latest ones. How many it took.
    std::size_t Restore(std::vector<KeptTask> rows);

    struct Counters {
        int count = 0;
        int running = 0;
        int nextToStart = 0;
        int kept = 0;  // the ended rows of the last run at the table's start
        // The rows that count towards the capacity of this run.
        int RunRows() const { return count - kept; }
    };
    Counters counters() const;
    int count() const { return counters().count; }
    int running() const { return counters().running; }
    int nextToStart() const { return counters().nextToStart; }

    // A copy of row `row` (from 1); nullopt outside 1..count and for a removed row.
    std::optional<Task> Row(int row) const;
    // CIDs of the rows whose worker is active.
    std::vector<std::string> ActiveCids() const;

  private:
    friend class WorkerLink;
    friend class TaskReservation;
    struct RunState;
    struct Slot {
        Task task;
        std::shared_ptr<RunState> run;
        bool ended = false;    // the worker reported its last status or was stopped
        bool removed = false;  // taken out by the user
    };

    void EndTask(int row, TaskPhase phase);
    void SetStateLocked(int row, const TaskState& state);
    void StopRunLocked(Slot& slot, bool killMerge);
    void EndRowLocked(int row, const TaskState& state);
    void AppendLocked(Slot slot);
    int RunRowsLocked() const { return static_cast<int>(rows_.size()) - kept_; }
    void ChangedLocked() const;

    TaskListView& view_;
    QueueTimer& timer_;
    Logger* logger_;
    WorkerBody body_;
    mutable std::mutex mutex_;
    std::vector<Slot> rows_;
    int running_ = 0;
    int nextToStart_ = 0;
    int reserved_ = 0;  // rows held by reservations
    int kept_ = 0;      // the ended rows of the last run, at the start
    std::function<void()> changed_;
    BackgroundThreads& threads_;  // one worker thread per started row
};

// Which of a task's processes a child is.
enum class TaskProcess { Video, Audio, Merge };

// A worker's hold on its own row. Once the row is stopped every call that would change something
// does nothing and reports false, so a stopped worker leaves no trace after "已终止".
class WorkerLink {
  public:
    int row() const { return row_; }
    Task task() const;

    // Status "下载中", active, startedAt.
    bool Begin(std::chrono::system_clock::time_point now);
    // The folder the row's files go to, once known.
    bool SetFolder(const std::string& folder);
    // The finished file, before the last state.
    bool SetOutputFile(const std::string& path);
    bool SetState(const TaskState& state);
    // The last state: the row stops counting as running and active.
    bool Finish(const TaskState& state);
    bool Stopped() const;
    // The row's stop, for the worker's waits and requests.
    std::stop_token StopToken() const;

    // Makes the child reachable by a stop and stores its PID; when the row is stopped already the
    // child is killed at once and false comes back. Detach before the child object goes.
    bool Attach(TaskProcess which, ChildProcess& child);
    void Detach(TaskProcess which);
    // Runs `change` (a quick file operation) unless the row is stopped; a stop waits for it.
    bool UnlessStopped(const std::function<void()>& change);

  private:
    friend class TaskTable;
    WorkerLink(TaskTable& table, int row, std::shared_ptr<TaskTable::RunState> run)
        : table_(&table), row_(row), run_(std::move(run)) {}

    TaskTable* table_;
    int row_;
    std::shared_ptr<TaskTable::RunState> run_;
};

}  // namespace ferrodot
