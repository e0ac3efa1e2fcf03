#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "download/task.h"

namespace ferrodot {

class BackgroundThreads;
class ChildProcess;
class Logger;
class QueueTimer;
class TaskListView;
class TaskTable;
class WorkerLink;

// Why an add did or did not append a row.
enum class AddResult { Added, Duplicate, Full };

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

// Every download task queued since the program started, with its counters. One lock covers all
// of it; rows are numbered from 1 and never removed.
// The list view and the timer are called under that lock and must only post their changes.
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
    void StopTask(int row);
    // After every row was stopped: nothing that still waits will be started.
    void SkipWaitingRows();
    // The kill step of the shutdown: ends the wget processes of the active rows, without a
    // status change; their workers do nothing further. ffmpeg is left to finish.
    void KillRunningDownloads();

    struct Counters {
        int count = 0;
        int running = 0;
        int nextToStart = 0;
    };
    Counters counters() const;
    int count() const { return counters().count; }
    int running() const { return counters().running; }
    int nextToStart() const { return counters().nextToStart; }

    // A copy of row `row` (from 1); nullopt outside 1..count.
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
        bool ended = false;  // the worker reported its last status or was stopped
    };

    void SetStateLocked(int row, const TaskState& state);
    void StopRunLocked(Slot& slot, bool killMerge);
    void EndRowLocked(int row, const TaskState& state);

    TaskListView& view_;
    QueueTimer& timer_;
    Logger* logger_;
    WorkerBody body_;
    mutable std::mutex mutex_;
    std::vector<Slot> rows_;
    int running_ = 0;
    int nextToStart_ = 0;
    int reserved_ = 0;            // rows held by reservations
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
    bool SetState(const TaskState& state);
    // The last state: the row stops counting as running and active.
    bool Finish(const TaskState& state);
    bool Stopped() const;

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
