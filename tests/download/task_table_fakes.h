/*
 * Stands in for the list box, the timer and the child processes that a task table works with, so
 * that the download tests run in memory. The list and the timer record what they are told under
 * their own mutex and signal a condition variable, which lets a test thread block until a worker
 * thread has got somewhere. The fake child lives until it is killed, and the gate holds a thread
 * until some other thread opens it.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/queue_timer.h"
#include "download/task_list_view.h"
#include "os/process.h"

namespace ferrodot::test {

// 任务列表框 in memory: the rows and every state each row was given, in order, with its text.
class RecordingTaskList final : public TaskListView {
  public:
    void AppendTaskRow(int row, const std::string& episodeTitle, const TaskState& state) override {
        std::lock_guard lock(mutex_);
        titles_[row] = episodeTitle;
        Record(row, state);
    }
    void SetTaskState(int row, const TaskState& state) override {
        std::lock_guard lock(mutex_);
        Record(row, state);
    }

    // Only the row number is noted. Title, history and state stay, so a test can still ask what a
    // removed row said last.
    void RemoveTaskRow(int row) override {
        std::lock_guard lock(mutex_);
        removed_.insert(row);
        changed_.notify_all();
    }
    bool Removed(int row) const {
        std::lock_guard lock(mutex_);
        return removed_.contains(row);
    }

    // The row's latest state; a default one before the row exists.
    TaskState State(int row) const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(row);
        return it == states_.end() ? TaskState{} : it->second;
    }

    std::string Status(int row) const {
        std::lock_guard lock(mutex_);
        auto it = history_.find(row);
        return it == history_.end() || it->second.empty() ? "" : it->second.back();
    }
    std::vector<std::string> History(int row) const {
        std::lock_guard lock(mutex_);
        auto it = history_.find(row);
        return it == history_.end() ? std::vector<std::string>{} : it->second;
    }
    std::string Title(int row) const {
        std::lock_guard lock(mutex_);
        auto it = titles_.find(row);
        return it == titles_.end() ? "" : it->second;
    }
    // Counts the distinct rows ever appended; a removed row still counts.
    int RowCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(titles_.size());
    }

    // Waits until `done(status)` holds for the row's latest status; false after `timeout`.
    template <typename Predicate>
    bool WaitFor(int row, Predicate done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        std::unique_lock lock(mutex_);
        // The predicate runs with mutex_ held, so it must not call back into this list. Only the
        // latest text is tested: a status that was replaced before the waiter got the lock is
        // missed here, though History still shows it.
        return changed_.wait_for(lock, timeout, [&] {
            auto it = history_.find(row);
            return it != history_.end() && !it->second.empty() && done(it->second.back());
        });
    }
    bool WaitForStatus(int row, const std::string& status,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        return WaitFor(
            row, [&](const std::string& s) { return s == status; }, timeout);
    }

  private:
    // The caller holds mutex_; locking it here again would deadlock.
    void Record(int row, const TaskState& state) {
        // Speed updates repeat the text; the history keeps each text once in a row.
        std::vector<std::string>& texts = history_[row];
        const std::string text = StatusText(state);
        // Three updates reading A, A, B leave A, B. A text that returns after another one is kept
        // again, so A, B, A stays as three entries.
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        // Stored even when the text is unchanged, so State gives the newest values behind a
        // repeated text.
        states_[row] = state;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<int, std::string> titles_;
    std::map<int, std::vector<std::string>> history_;
    std::map<int, TaskState> states_;
    std::set<int> removed_;
};

// A process that runs until it is killed.
class FakeChild final : public ChildProcess {
  public:
    explicit FakeChild(int pid) : pid_(pid) {}
    int Pid() const override { return pid_; }
    bool IsAlive() override { return !killed; }
    // Answers at once whatever the timeout: nothing while the child lives, an exit code once it
    // was killed.
    std::optional<int> WaitFor(std::chrono::milliseconds) override {
        return killed ? std::optional<int>(137) : std::nullopt;
    }
    int Wait() override { return 137; }
    void Kill() override { killed = true; }
    std::string ReadOutput(std::chrono::milliseconds) override { return {}; }

    // Atomic because the thread that kills the child need not be the one that reads the flag.
    std::atomic<bool> killed{false};

  private:
    int pid_;
};

// Lets a test hold a worker thread at one point and release it.
class Gate {
  public:
    void Open() {
        std::lock_guard lock(mutex_);
        // There is no way to close the gate again, so Open may come before or after Wait, and one
        // Open lets every waiter through.
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class RecordingTimer final : public QueueTimer {
  public:
    void SetPeriod(std::chrono::milliseconds period) override {
        std::lock_guard lock(mutex_);
        periods_.push_back(period);
    }
    std::vector<std::chrono::milliseconds> Periods() const {
        std::lock_guard lock(mutex_);
        return periods_;
    }
    std::chrono::milliseconds Last() const {
        std::lock_guard lock(mutex_);
        // Minus one millisecond means that no period was ever set.
        return periods_.empty() ? std::chrono::milliseconds(-1) : periods_.back();
    }
    void TickSoon() override {
        std::lock_guard lock(mutex_);
        // Requests are counted, not just flagged: two calls before the first take satisfy two
        // takes.
        ++tickSoon_;
        asked_.notify_all();
    }
    // Takes one request to tick soon, waiting at most `timeout` for it.
    bool TakeTickSoon(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!asked_.wait_for(lock, timeout, [&] { return tickSoon_ > 0; })) return false;
        --tickSoon_;
        return true;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable asked_;
    std::vector<std::chrono::milliseconds> periods_;
    int tickSoon_ = 0;
};

}  // namespace ferrodot::test
