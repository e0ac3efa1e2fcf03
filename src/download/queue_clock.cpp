#include "download/queue_clock.h"

#include "app/background_threads.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/run_slot.h"
#include "app/settings_store.h"
#include "download/queue_pause.h"
#include "download/queue_timer.h"
#include "download/task.h"
#include "download/task_table.h"
#include "download/timed_message_box.h"

namespace ferrodot {

namespace {

constexpr std::chrono::milliseconds kPauseBeforeEnd{3000};

}  // namespace

void QueueClock::Tick() {
    if (ending_.stop_requested()) return;
    const MainOptionValues options = parts_.services.settings.Options();
    const long long allowed = options.concurrentTasks;
    // Whether the auto-task run has ended is read before the counters: a run that queues its
    // last task and ends between the two readings must not look like a run over an empty queue.
    const bool runEnded = autoTaskRun_.Ended();
    TaskTable::Counters c = parts_.table.counters();
    // One task starts per tick; StartNext counts it as running at once.
    if (!Paused() && c.running < allowed && c.nextToStart < c.count) {
        parts_.table.StartNext();
        c = parts_.table.counters();
    }
    const bool queueDone = c.running == 0 && c.nextToStart == c.count;
    // A table that an auto-task run filled restarts even when the auto exit holds as well: the
    // run left seasons unasked, and the new program (given -e again) ends once it has queued
    // them. A session the user queued by hand never turns into an auto-task run. Rows kept from
    // the last run that had ended already do not fill it.
    if (c.RunRows() >= kTaskCapacity && queueDone && runEnded) {
        End("任务队列已满且所有任务完成，程序将自动重启", true);
    } else if (options.autoExit && runEnded && queueDone) {
        End("自动任务已完成，程序将自动退出", false);
    }
}

bool QueueClock::Paused() const {
    return parts_.pause != nullptr && parts_.pause->Active();
}

void QueueClock::FillFreeSlots() {
    if (ending_.stop_requested() || Paused()) return;
    const long long allowed = parts_.services.settings.Options().concurrentTasks;
    // StartNext passes one row each time, also a cancelled one, so this ends.
    for (TaskTable::Counters c = parts_.table.counters();
         c.running < allowed && c.nextToStart < c.count; c = parts_.table.counters()) {
        parts_.table.StartNext();
    }
}

void QueueClock::End(const char* message, bool restart) {
    if (!ending_.request_stop()) return;
    parts_.timer.SetPeriod(std::chrono::milliseconds(0));
    parts_.services.logger.WriteLog(message, LogLevel::Info);
    parts_.sleep(kPauseBeforeEnd);
    parts_.shutdown();
    if (restart) {
        std::vector<std::string> args{parts_.exeName, "-a"};
        if (parts_.services.settings.Options().autoExit) args.push_back("-e");
        parts_.launch(parts_.programFolder + "/" + parts_.exeName, args);
    }
    parts_.exitProcess(0);
}

void QueueClock::StopAll() {
    if (TimedMessageBox(parts_.services.dialogs, "确认要终止所有任务吗？", "友情提醒",
                        DialogButtons::OkCancel) != DialogAnswer::Ok) {
        return;
    }
    if (autoTaskRun_.IsRunning()) {
        autoTaskRun_.Stop();
        parts_.services.logger.WriteLog("自动任务结束", LogLevel::Info);
    }
    parts_.timer.SetPeriod(std::chrono::milliseconds(0));
    const int count = parts_.table.count();
    for (int row = 1; row <= count; ++row) parts_.table.StopTask(row);
    parts_.table.SkipWaitingRows();
    parts_.services.dialogs.Message("已终止所有任务", "提示", DialogIcon::None);
    // The exit and restart checks run once more, off the UI thread.
    parts_.services.threads.Start(this, [this](std::stop_token) { Tick(); });
}

QueueClock::~QueueClock() {
    parts_.services.threads.Stop(this);
}

void QueueClock::WaitForExtraTick() {
    parts_.services.threads.Wait(this);
}

}  // namespace ferrodot
