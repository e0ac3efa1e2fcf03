// Runs a batch of stream tasks through the task table, the queue clock and the download workers,
// as the program does, and reports the wall time, its own CPU time and its peak memory.
//
//   download_bench <base-url> <episodes> <concurrent> <save-folder> [period-ms]
//
// Each episode downloads <base-url>/video.m4s and <base-url>/audio.m4s and joins them.

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app/clock.h"
#include "app/dialogs.h"
#include "app/logger.h"
#include "app/main_options.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
#include "download/download_worker.h"
#include "download/process.h"
#include "download/queue_clock.h"
#include "download/queue_timer.h"
#include "download/task_list_view.h"
#include "download/task_table.h"
#include "net/http_client.h"
#include "service/parse_service.h"

namespace {

using namespace ferrodot;
using Steady = std::chrono::steady_clock;

// Counts the rows that have ended and notes when the last one did.
class EndWatch final : public TaskListView {
  public:
    void AppendTaskRow(int, const std::string&, const std::string&) override {}
    // A text that starts with 已完成 counts as done; one that contains 失败, or is exactly 已终止, counts
    // as failed. Other texts are progress and change nothing. Both outcomes raise ended_, so
    // failed rows are a part of Ended() and the wait in main ends for them too. Each final text
    // adds one, so the count stands for rows as long as a row reports its end once.
    void SetTaskStatus(int row, const std::string& status) override {
        const bool done = status.rfind("已完成", 0) == 0;
        const bool failed = status.find("失败") != std::string::npos || status == "已终止";
        if (!done && !failed) return;
        std::lock_guard lock(mutex_);
        ++ended_;
        failed_ += failed ? 1 : 0;
        // Overwritten at each end, so after the batch it holds the time of the latest one.
        last_ = Steady::now();
        if (failed) std::fprintf(stderr, "row %d: %s\n", row, status.c_str());
    }
    int Ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    int Failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    Steady::time_point Last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

  private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    int ended_ = 0;
    int failed_ = 0;
    Steady::time_point last_;
};

// Drops the periods asked of it: main ticks the queue clock itself, at the period from the command
// line.
class NoTimer final : public QueueTimer {
  public:
    void SetPeriod(std::chrono::milliseconds) override {}
};

// Answers at once, so that no question can hold up an unattended run.
class NoDialogs final : public Dialogs {
  public:
    DialogAnswer Message(const std::string&, const std::string&, DialogIcon,
                         DialogButtons) override {
        return DialogAnswer::Ok;
    }
    DialogAnswer TimedMessage(const std::string&, const std::string&, DialogButtons,
                              std::chrono::milliseconds) override {
        // Given without waiting for the timeout, which would otherwise add to the wall time.
        return DialogAnswer::TimedOut;
    }
    std::optional<std::string> Input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseSaveFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Beep() override {}
    bool OpenInBrowser(const std::string&) override { return false; }
};

// Joins whole seconds and microseconds: 2 s and 500000 us give 2.5.
double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] counts too, so the four required arguments make argc 5. Wrong usage exits with 2,
    // failed episodes with 1.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s base-url episodes concurrent save-folder [period-ms]\n",
                     argv[0]);
        return 2;
    }
    const std::string base = argv[1];
    const int episodes = std::stoi(argv[2]);
    const std::string concurrent = argv[3];
    const std::string save = argv[4];
    const std::chrono::milliseconds period(argc > 5 ? std::stoi(argv[5]) : 750);

    SystemClock clock;
    Logger logger(clock);
    SettingsStore settings(save + "/bench.ini");
    MainOptions options;
    options.Update([&](MainOptionValues& v) {
        v.saveFolder = save;
        v.outputFormat = "mp4";
        v.concurrentTasksText = concurrent;
    });
    SharedSettings shared;
    DefaultHttpClient http;
    ParseService service(http, shared, ServiceIdentity{});
    const WorkerEnvironment env{
        options, settings, shared, service, clock, ProgramFolder(), "https://www.bilibili.com"};
    EndWatch watch;
    NoTimer timer;
    NoDialogs dialogs;
    TaskTable table(watch, timer);
    std::mutex workerCpuMutex;
    double workerCpu = 0;
    // Runs in the worker's own thread. The CPU time is read after RunWorker returns, so it covers
    // the whole of the worker's run.
    table.SetWorkerBody([&](WorkerLink link) {
        RunWorker(std::move(link), env);
        rusage thread{};
        // RUSAGE_THREAD covers the calling thread alone, so this can't be moved to main.
        getrusage(RUSAGE_THREAD, &thread);
        // Several workers can finish together, and each adds to the one sum.
        std::lock_guard lock(workerCpuMutex);
        workerCpu += Seconds(thread.ru_utime) + Seconds(thread.ru_stime);
    });
    QueueClock queueClock(QueueClockParts{
        table, timer, options, logger, dialogs, [] {}, [](int) {}, [](std::chrono::milliseconds) {},
        [](const std::string&, const std::vector<std::string>&) {}, "", ""});

    rusage before{};
    // Taken once everything is set up, so that cpu_batch_s leaves out the start of the program,
    // which cpu_total_s keeps.
    getrusage(RUSAGE_SELF, &before);
    const auto start = Steady::now();
    for (int i = 1; i <= episodes; ++i) {
        // Every episode uses the same two addresses; the title and the id tell them apart: the
        // first is "episode 1" with 1001.
        table.AddTask(base + "/video.m4s", base + "/audio.m4s", "episode " + std::to_string(i),
                      "bench", std::to_string(1000 + i), 0, 0);
    }
    // The queue clock's timer: a tick every period, the first one a period after the adds.
    while (watch.Ended() < episodes) {
        // The count is looked at again only after the sleep and the tick, so the loop can leave
        // about a period after the last row ended.
        std::this_thread::sleep_for(period);
        queueClock.Tick();
    }
    // Measured to the last end that was noted, not to now, which leaves out the rest of that final
    // sleep.
    const double wall = std::chrono::duration<double>(watch.Last() - start).count();

    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double total = Seconds(self.ru_utime) + Seconds(self.ru_stime);
    // RUSAGE_SELF grows over the life of the process, so the first reading is taken off: 3.2 s in
    // total with 0.2 s before the batch gives 3.0 s. It covers all threads of this process but no
    // child processes.
    const double batch = total - Seconds(before.ru_utime) - Seconds(before.ru_stime);
    std::lock_guard lock(workerCpuMutex);
    std::printf(
        "wall_s=%.3f cpu_total_s=%.4f cpu_batch_s=%.4f cpu_workers_s=%.4f max_rss_kb=%ld "
        "failed=%d\n",
        wall, total, batch, workerCpu, self.ru_maxrss, watch.Failed());
    return watch.Failed() == 0 ? 0 : 1;
}
