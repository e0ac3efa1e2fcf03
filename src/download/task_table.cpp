/*
 * Keeps the rows of the download queue and takes them from waiting, through a worker thread, to
 * their end. Rows are appended and only marked when removed, so a row's number, its index plus
 * one, stays valid. StartNext moves nextToStart_ over one row per call and hands the worker a
 * WorkerLink, through which it reports back. Rows and counters are guarded by mutex_, and the view
 * and the change hook are called with it held. The link's setters check for a stop under that
 * lock, so a late worker cannot overwrite the state a stop left.
 */
#include "download/task_table.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

#include "app/background_threads.h"
#include "app/logger.h"
#include "download/file_names.h"
#include "download/queue_timer.h"
#include "download/task_list_view.h"
#include "download/task_report.h"
#include "net/ascii_text.h"
#include "os/process.h"

namespace ferrodot {

// The stop side of one started row: its stop source, which is also its worker thread's, and
// what a stop ends. A stop requested under the table lock is seen by every reader of that lock.
struct TaskTable::RunState {
    using EndCallback = std::stop_callback<std::function<void()>>;

    std::stop_source stop;
    // Declared before the callbacks, so it is destroyed after them: waitForChange locks it.
    std::mutex mutex;  // held by a file change of the worker; a stop waits for it
    std::atomic<bool> leaveMerge{false};  // the shutdown's stop leaves the join to its worker
    std::optional<EndCallback> waitForChange;
    std::optional<EndCallback> ends[3];  // one per attached child; the worker's thread only
};

namespace {

// The result indexes RunState::ends, so the values of TaskProcess must stay within 0 to 2.
int Index(TaskProcess which) {
    return static_cast<int>(which);
}

}  // namespace

TaskTable::TaskTable(TaskListView& view, QueueTimer& timer, BackgroundThreads& threads,
                     Logger* logger)
    : view_(view), timer_(timer), logger_(logger), threads_(threads) {
    // This saves reallocations and is no limit: Restore alone may append twice as many rows, ended
    // and waiting ones.
    rows_.reserve(kTaskCapacity);
}

TaskTable::~TaskTable() {
    {
        // The lock is released before the threads are stopped, because workers on their way out
        // still take it through their links. A row that was stopped earlier is passed over, so a
        // join left running by KillRunningDownloads stays so.
        std::lock_guard lock(mutex_);
        for (Slot& slot : rows_) {
            if (slot.run && !slot.run->stop.stop_requested()) StopRunLocked(slot, true);
        }
    }
    threads_.Stop(this);
}

void TaskTable::SetWorkerBody(WorkerBody body) {
    std::lock_guard lock(mutex_);
    // StartNext copies the body into each thread, so a new one affects only rows started later.
    body_ = std::move(body);
}

void TaskTable::SetChangeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(hook);
}

void TaskTable::ChangedLocked() const {
    if (changed_) changed_();
}

AddResult TaskTable::AddTaskChecked(const TaskRequest& request, TaskReservation* room) {
    std::lock_guard lock(mutex_);
    // A second row for an episode that waits or runs would download the same stream files.
    for (const Slot& slot : rows_) {
        const bool waiting = slot.task.worker == WorkerState::NotStarted;
        const bool running = slot.task.worker == WorkerState::Started && !slot.ended;
        // Checked before the room, so a duplicate uses up none of the reservation.
        if (slot.task.cid == request.cid && (waiting || running)) return AddResult::Duplicate;
    }
    // A reservation for another table or one already used up does not count; the row then has to
    // pass the ordinary capacity check.
    const bool fromRoom = room != nullptr && room->table_ == this && room->rows_ > 0;
    if (!fromRoom && RunRowsLocked() + reserved_ >= kTaskCapacity) return AddResult::Full;
    if (fromRoom) {
        // Both counts fall together, so the reservation gives back only what is unused: after
        // Reserve(3) and two rows added through it, its destructor returns 1.
        --room->rows_;
        --reserved_;
    }

    Slot slot;
    // Copies only the request part; the task's own fields keep their defaults.
    static_cast<TaskRequest&>(slot.task) = request;
    slot.task.state = TaskState::Of(TaskPhase::Queued);
    AppendLocked(std::move(slot));
    timer_.SetPeriod(kQueueClockPeriod);
    timer_.TickSoon();
    return AddResult::Added;
}

void TaskTable::AppendLocked(Slot slot) {
    rows_.push_back(std::move(slot));
    const Task& task = rows_.back().task;
    view_.AppendTaskRow(static_cast<int>(rows_.size()), task.episodeTitle, task.state);
    ChangedLocked();
}

std::optional<TaskReservation> TaskTable::Reserve(long long rows) {
    std::lock_guard lock(mutex_);
    // All or nothing: with 10 places free, asking for 11 reserves none. The check also bounds the
    // count by kTaskCapacity, so the cast to int below loses nothing.
    if (rows < 0 || static_cast<long long>(RunRowsLocked()) + reserved_ + rows > kTaskCapacity)
        return std::nullopt;
    reserved_ += static_cast<int>(rows);
    return TaskReservation(*this, static_cast<int>(rows));
}

// The number may be out of date as soon as the lock is released; a caller that needs the places
// must hold them with Reserve.
int TaskTable::FreeRows() const {
    std::lock_guard lock(mutex_);
    return std::max(0, kTaskCapacity - RunRowsLocked() - reserved_);
}

TaskReservation::~TaskReservation() {
    if (table_ == nullptr) return;
    // Locks the table, so a reservation must not outlive it.
    std::lock_guard lock(table_->mutex_);
    table_->reserved_ -= rows_;
}

void TaskTable::StartNext() {
    std::lock_guard lock(mutex_);
    if (nextToStart_ >= static_cast<int>(rows_.size())) return;
    // The cursor counts rows passed, so its new value is the number of the row to start: from 0 it
    // becomes 1, at index 0. It moves even when the row turns out to be cancelled, which uses up
    // this call.
    const int row = ++nextToStart_;
    Slot& slot = rows_[row - 1];
    if (slot.task.worker != WorkerState::NotStarted) {
        // A removed row is passed without a word: it is no longer in the list; a paused one
        // keeps saying so.
        if (!slot.removed && slot.task.state.phase != TaskPhase::Paused)
            SetStateLocked(row, TaskState::Of(TaskPhase::Skipped));
        return;
    }
    // Shared by the slot and the worker's link, so it lives as long as either. The callback below
    // holds a plain pointer, since a shared one stored inside the run would keep it alive for
    // good.
    auto run = std::make_shared<RunState>();
    // A stop waits for a file change under way, so it never cuts one in half.
    run->waitForChange.emplace(run->stop.get_token(),
                               [state = run.get()] { std::lock_guard wait(state->mutex); });
    slot.run = run;
    // Marked and counted before the thread starts, so a stop that comes before the worker's first
    // step already finds a started row with its run.
    slot.task.worker = WorkerState::Started;
    ++running_;
    WorkerLink link(*this, row, run);
    // The row's stop is its thread's: stopping the table's threads stops the row as well.
    threads_.Start(
        this,
        [body = body_, link](std::stop_token) mutable {
            if (body) body(std::move(link));
        },
        "下载任务 " + slot.task.episodeTitle, run->stop);
}

void TaskTable::EndTask(int row, TaskPhase phase) {
    std::lock_guard lock(mutex_);
    if (row < 1 || row > static_cast<int>(rows_.size())) return;
    Slot& slot = rows_[row - 1];
    const bool pause = phase == TaskPhase::Paused;
    if (slot.task.worker == WorkerState::Started) {
        if (slot.ended) return;
        // The stop comes first and the lock is held throughout, so the worker's next SetState or
        // Finish is refused and the state set here stays.
        StopRunLocked(slot, true);
        EndRowLocked(row, TaskState::Of(phase));
    } else if (slot.task.worker == WorkerState::NotStarted) {
        // StartNext passes over any row that is not NotStarted, so this alone keeps it from
        // starting. A waiting row becomes Paused or Cancelled, whichever other phase was given.
        slot.task.worker = WorkerState::Cancelled;
        SetStateLocked(row, TaskState::Of(pause ? TaskPhase::Paused : TaskPhase::Cancelled));
    }
}

void TaskTable::SkipWaitingRows() {
    std::lock_guard lock(mutex_);
    // KillRunningDownloads does nothing once this is 0, so it has to be called before this method.
    running_ = 0;
    // The rows passed this way stay NotStarted, so KeptRows still gives them as queued.
    nextToStart_ = static_cast<int>(rows_.size());
}

void TaskTable::KillRunningDownloads() {
    std::lock_guard lock(mutex_);
    if (running_ <= 0) return;
    for (Slot& slot : rows_) {
        if (slot.task.active && slot.run && !slot.run->stop.stop_requested()) {
            // The row is stopped but not ended: its state stays, the worker's Finish is refused,
            // and KeptRows gives it as queued, so the next start takes it up again.
            StopRunLocked(slot, false);
        }
    }
}

TaskTable::Counters TaskTable::counters() const {
    std::lock_guard lock(mutex_);
    return {static_cast<int>(rows_.size()), running_, nextToStart_, kept_};
}

std::optional<Task> TaskTable::Row(int row) const {
    std::lock_guard lock(mutex_);
    if (row < 1 || row > static_cast<int>(rows_.size()) || rows_[row - 1].removed)
        return std::nullopt;
    return rows_[row - 1].task;
}

std::optional<std::vector<std::string>> TaskTable::RemoveTask(int row) {
    std::lock_guard lock(mutex_);
    if (row < 1 || row > static_cast<int>(rows_.size()) || rows_[row - 1].removed)
        return std::nullopt;
    Slot& slot = rows_[row - 1];
    if (slot.task.worker == WorkerState::Started && !slot.ended) {
        StopRunLocked(slot, true);
        // Ends the row while it is still in the view, so its last state is shown and logged before
        // it goes.
        EndRowLocked(row, TaskState::Of(TaskPhase::Stopped));
    } else if (slot.task.worker == WorkerState::NotStarted) {
        slot.task.worker = WorkerState::Cancelled;
    }
    // The slot stays in place, because erasing it would shift the numbers held by workers and the
    // view.
    slot.removed = true;
    view_.RemoveTaskRow(row);
    ChangedLocked();
    // The files are only named here, not deleted. An empty list means a row without known files,
    // nullopt that there is no such row.
    std::vector<std::string> files;
    // Only names built from a plain-number CID: any other text could name files elsewhere.
    if (!slot.task.folder.empty() && IsPlainId(slot.task.cid))
        files = IntermediateFiles(slot.task.folder, slot.task.cid);
    if (!slot.task.outputFile.empty()) files.push_back(slot.task.outputFile);
    return files;
}

AddResult TaskTable::Requeue(int row) {
    TaskRequest request;
    {
        std::lock_guard lock(mutex_);
        // Duplicate also stands for a row that cannot be queued again: a wrong number, a removed
        // row, or one that is active or finished.
        if (row < 1 || row > static_cast<int>(rows_.size())) return AddResult::Duplicate;
        const Slot& slot = rows_[row - 1];
        const TaskPhase phase = slot.task.state.phase;
        const bool again = phase == TaskPhase::Failed || phase == TaskPhase::Stopped ||
                           phase == TaskPhase::Paused || phase == TaskPhase::Cancelled ||
                           phase == TaskPhase::Skipped;
        if (slot.removed || !again) return AddResult::Duplicate;
        request = slot.task;
    }
    // Its addresses may have run out or be the very ones that failed.
    request.askAddressesAgain = true;
    // The old row is no longer waiting or running, so it cannot be the duplicate.
    const AddResult added = AddTaskChecked(request);
    // The old row goes only after the new one is in, so a full table leaves it as it was. The
    // returned file names are ignored, which leaves the files on disk for the new row.
    if (added == AddResult::Added) RemoveTask(row);
    return added;
}

std::vector<int> TaskTable::FinishedRows() const {
    std::lock_guard lock(mutex_);
    std::vector<int> rows;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TaskPhase phase = rows_[i].task.state.phase;
        const bool finished =
            phase == TaskPhase::Finished || phase == TaskPhase::KeptUnderTemporaryName;
        // Row numbers start at 1 and do not shift, so a caller may remove the rows one after
        // another using this list.
        if (finished && !rows_[i].removed) rows.push_back(static_cast<int>(i) + 1);
    }
    return rows;
}

int TaskTable::UnfinishedRows() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Slot& slot) {
        return !slot.removed && IsActive(slot.task.state);
    }));
}

std::vector<KeptTask> TaskTable::KeptRows() const {
    std::lock_guard lock(mutex_);
    std::vector<KeptTask> kept;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Slot& slot = rows_[i];
        if (slot.removed) continue;
        const TaskPhase phase = slot.task.state.phase;
        const bool waiting = slot.task.worker == WorkerState::NotStarted ||
                             (slot.task.worker == WorkerState::Started && !slot.ended);
        if (waiting) {
            // A running row is saved as queued as well, since its worker does not outlive the
            // program. Progress therefore does not alter the kept rows.
            kept.push_back({slot.task, TaskState::Of(TaskPhase::Queued)});
            continue;
        }
        if (phase == TaskPhase::Finished || phase == TaskPhase::KeptUnderTemporaryName) continue;
        // An episode queued again later has a newer row; the older one would only pile up.
        const bool again = std::any_of(
            rows_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rows_.end(),
            [&](const Slot& later) { return !later.removed && later.task.cid == slot.task.cid; });
        if (again) continue;
        const TaskState state =
            phase == TaskPhase::Skipped ? TaskState::Of(TaskPhase::Cancelled) : slot.task.state;
        kept.push_back({slot.task, state});
    }
    return kept;
}

std::size_t TaskTable::Restore(std::vector<KeptTask> rows) {
    std::lock_guard lock(mutex_);
    if (!rows_.empty()) return 0;
    std::vector<KeptTask> ended;
    std::vector<KeptTask> waiting;
    for (KeptTask& row : rows)
        (row.state.phase == TaskPhase::Queued ? waiting : ended).push_back(std::move(row));
    if (ended.size() > static_cast<std::size_t>(kTaskCapacity))
        ended.erase(ended.begin(), ended.end() - kTaskCapacity);
    if (waiting.size() > static_cast<std::size_t>(kTaskCapacity)) waiting.resize(kTaskCapacity);

    for (KeptTask& row : ended) {
        Slot slot;
        static_cast<TaskRequest&>(slot.task) = std::move(row.request);
        slot.task.state = row.state;
        if (row.state.phase == TaskPhase::Cancelled) {
            slot.task.worker = WorkerState::Cancelled;
        } else {
            // Started and ended without a run: the row counts neither as waiting nor as running,
            // and EndTask and RemoveTask see that it has ended before they would touch the missing
            // run.
            slot.task.worker = WorkerState::Started;
            slot.ended = true;
        }
        AppendLocked(std::move(slot));
    }
    // The clock has passed them already.
    kept_ = nextToStart_ = static_cast<int>(rows_.size());
    for (KeptTask& row : waiting) {
        Slot slot;
        static_cast<TaskRequest&>(slot.task) = std::move(row.request);
        slot.task.state = TaskState::Of(TaskPhase::Queued);
        AppendLocked(std::move(slot));
    }
    if (!waiting.empty()) {
        view_.ShowRowAtTop(kept_ + 1);
        timer_.TickSoon();
    }
    return ended.size() + waiting.size();
}

std::vector<std::string> TaskTable::ActiveCids() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> cids;
    for (const Slot& slot : rows_) {
        if (slot.task.active) cids.push_back(slot.task.cid);
    }
    return cids;
}

void TaskTable::SetStateLocked(int row, const TaskState& state) {
    Task& task = rows_[row - 1].task;
    if (task.state == state) return;
    // Taken before the assignment below. Only a new phase calls the hook and the log; a new
    // percentage just refreshes the view.
    const bool newPhase = task.state.phase != state.phase;
    task.state = state;
    if (newPhase) ChangedLocked();
    // The line is written before the row shows the state, so whoever sees it finds the line.
    if (logger_ != nullptr && newPhase) {
        if (const auto line = TaskLogLineFor(task.episodeTitle, task.state))
            logger_->WriteLog(line->message, line->level);
    }
    view_.SetTaskState(row, task.state);
}

// A started row is over: it no longer counts as running and shows its last status.
void TaskTable::EndRowLocked(int row, const TaskState& state) {
    Slot& slot = rows_[row - 1];
    slot.ended = true;
    slot.task.active = false;
    // Kept from going below 0, because SkipWaitingRows may have reset the count while this row was
    // still running.
    running_ = std::max(0, running_ - 1);
    SetStateLocked(row, state);
    timer_.TickSoon();  // the slot is free now
}

void TaskTable::StopRunLocked(Slot& slot, bool killMerge) {
    RunState& run = *slot.run;
    // Set before the request, because request_stop runs the callbacks on this thread and Attach's
    // callback reads the flag.
    if (!killMerge) run.leaveMerge = true;
    // Its callbacks kill the row's children and wait for a file change under way.
    run.stop.request_stop();
}

// --- WorkerLink ---

Task WorkerLink::task() const {
    std::lock_guard lock(table_->mutex_);
    return table_->rows_[row_ - 1].task;
}

bool WorkerLink::Begin(std::chrono::system_clock::time_point now) {
    std::lock_guard lock(table_->mutex_);
    // False tells the worker that it was stopped before it began; the row is then left as the stop
    // set it.
    if (run_->stop.stop_requested()) return false;
    Task& task = table_->rows_[row_ - 1].task;
    task.active = true;
    task.startedAt = now;
    table_->SetStateLocked(row_, TaskState::Of(TaskPhase::Starting));
    return true;
}

bool WorkerLink::SetFolder(const std::string& folder) {
    std::lock_guard lock(table_->mutex_);
    if (run_->stop.stop_requested()) return false;
    table_->rows_[row_ - 1].task.folder = folder;
    // The folder is part of the request that KeptRows hands out, so the change has to be announced
    // though the phase stays the same.
    table_->ChangedLocked();
    return true;
}

bool WorkerLink::SetOutputFile(const std::string& path) {
    std::lock_guard lock(table_->mutex_);
    if (run_->stop.stop_requested()) return false;
    table_->rows_[row_ - 1].task.outputFile = path;
    return true;
}

bool WorkerLink::SetState(const TaskState& state) {
    std::lock_guard lock(table_->mutex_);
    if (run_->stop.stop_requested()) return false;
    table_->SetStateLocked(row_, state);
    return true;
}

bool WorkerLink::Finish(const TaskState& state) {
    std::lock_guard lock(table_->mutex_);
    if (run_->stop.stop_requested()) return false;
    TaskTable::Slot& slot = table_->rows_[row_ - 1];
    // Ending a row twice would lower running_ twice and free a place that is still in use.
    if (slot.ended) return false;
    table_->EndRowLocked(row_, state);
    return true;
}

bool WorkerLink::Stopped() const {
    // Read without the table lock, so a stop may follow at once; a file change that must not
    // overlap a stop belongs in UnlessStopped.
    return run_->stop.stop_requested();
}

std::stop_token WorkerLink::StopToken() const {
    return run_->stop.get_token();
}

bool WorkerLink::Attach(TaskProcess which, ChildProcess& child) {
    std::lock_guard tableLock(table_->mutex_);
    if (run_->stop.stop_requested()) {
        child.Kill();
        return false;
    }
    const bool merge = which == TaskProcess::Merge;
    // Runs at once, on this thread, when a stop comes between the check and here.
    run_->ends[Index(which)].emplace(run_->stop.get_token(), [&child, merge, run = run_.get()] {
        if (!merge || !run->leaveMerge) child.Kill();
    });
    // Catches a stop that did not go through the table lock, such as one from the thread's side;
    // the child is then killed and its pid is not recorded.
    if (run_->stop.stop_requested()) {
        child.Kill();
        run_->ends[Index(which)].reset();
        return false;
    }
    Task& task = table_->rows_[row_ - 1].task;
    (which == TaskProcess::Video   ? task.videoPid
     : which == TaskProcess::Audio ? task.audioPid
                                   : task.mergePid) = child.Pid();
    return true;
}

void WorkerLink::Detach(TaskProcess which) {
    // Waits for a stop that is killing the child right now.
    run_->ends[Index(which)].reset();
}

bool WorkerLink::UnlessStopped(const std::function<void()>& change) {
    // A stop sets its flag before its callback waits for this mutex, so either the change sees the
    // flag and is not made, or the stop waits until it is done. The change must not take the table
    // lock: a stopping thread may hold that lock while it waits here.
    std::lock_guard lock(run_->mutex);
    if (run_->stop.stop_requested()) return false;
    change();
    return true;
}

}  // namespace ferrodot
