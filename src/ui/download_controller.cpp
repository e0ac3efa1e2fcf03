/*
 * Builds the parts that make up downloading and connects them to the buttons of the main window.
 * Queue buttons turn list rows into a batch for the EpisodeQueuer, which gets the TaskTable to
 * work with; the QueueClock is driven by the window's timer. Calls coming back from these parts
 * are posted through ui_ before they touch widgets. The other parts refer to the table, so it is
 * built first and destroyed last.
 */
#include "ui/download_controller.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <thread>

#include "app/preferences.h"
#include "download/task_queue_keeper.h"
#include "os/process.h"
#include "ui/desktop_notice.h"
#include "ui/main_window.h"
#include "ui/task_list_actions.h"

namespace ferrodot {

namespace {

// Selected rows of a list, in ascending order.
std::vector<std::size_t> SelectedRows(const QTreeWidget* list) {
    std::vector<std::size_t> rows;
    for (const QTreeWidgetItem* item : list->selectedItems()) {
        const int row = list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
        if (row >= 0) rows.push_back(static_cast<std::size_t>(row));
    }
    // selectedItems promises no order, while callers work through the rows from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

DownloadController::DownloadController(DownloadControllerParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      taskList_(parts_.window.taskList()),
      downloaders_(&parts_.services.logger),
      pause_(parts_.services.clock),
      env_{parts_.services,
           parts_.service,
           WorkerTools{parts_.programFolder, parts_.siteUrl, downloaders_, TransferLimits{}},
           pause_,
           parts_.archive,
           parts_.streamSizes} {
    MainWindow& window = parts_.window;
    QueueTimer& timer = *this;
    // Created before the keeper, actions, queuer, clock and cleaner, which all hold a reference to
    // it.
    table_ = std::make_unique<TaskTable>(taskList_, timer, parts_.services.threads,
                                         &parts_.services.logger);
    // Set before any part that could start a task exists. The workers use env_, which therefore
    // has to outlive the table.
    table_->SetWorkerBody([this](WorkerLink link) { RunWorker(std::move(link), env_); });
    // An empty path means that the queue is not kept; keeper_ then stays null, and its users test
    // for that.
    if (!parts_.queueFile.empty()) {
        keeper_ = std::make_unique<TaskQueueKeeper>(
            *table_, parts_.queueFile, parts_.services.logger, parts_.services.threads);
    }
    actions_ = std::make_unique<TaskListActions>(
        *window.taskList(), *table_, parts_.services.dialogs, parts_.services.logger,
        parts_.services.threads, parts_.services.settings, parts_.archive);
    queuer_ = std::make_unique<EpisodeQueuer>(
        QueueParts{*table_, parts_.service, parts_.services, parts_.videoList, *this,
                   parts_.streamSizes, parts_.archive, parts_.freeSpace});
    // The ends of the clock run on the UI thread in this order, also when the extra tick of
    // 停止所有任务 decides them; the relaunch waits until this program has let go.
    clock_ = std::make_unique<QueueClock>(
        QueueClockParts{*table_, *this, parts_.services,
                        [this] { ui_.Post([this] { parts_.shutdown(); }); },
                        [this](int code) { ui_.Post([code] { QCoreApplication::exit(code); }); },
                        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
                        [this](const std::string& program, const std::vector<std::string>& args) {
                            // The program and its arguments are only noted here, under the lock
                            // that PendingRelaunch takes to read them.
                            std::lock_guard lock(mutex_);
                            relaunch_ = {program, args};
                        },
                        ProgramFolder(), ProcessExeName(CurrentProcessId()), &pause_},
        parts_.autoTaskRun);
    cleaner_ = std::make_unique<CacheCleaner>(parts_.services.dialogs, parts_.services.settings,
                                              *table_, parts_.services.threads);

    connect(&window, &MainWindow::downloadAllClicked, this, &DownloadController::QueueAll);
    connect(&window, &MainWindow::downloadSelectedRequested, this,
            &DownloadController::QueueSelected);
    connect(&window, &MainWindow::stopSelectedClicked, this, &DownloadController::StopSelected);
    connect(&window, &MainWindow::stopAllClicked, this, [this] { clock_->StopAll(); });
    connect(&window, &MainWindow::cleanCacheClicked, this, [this] { cleaner_->CleanCache(); });
    // SetPeriod starts and stops this timer, and each timeout makes one tick of the clock.
    connect(window.queueClock(), &QTimer::timeout, this, [this] { clock_->Tick(); });
    // Posted, so that the options already hold the new number when the slots are filled.
    connect(window.concurrentTasksEdit(), &QLineEdit::textChanged, this, [this] {
        ui_.Post([this] {
            // Both conditions are tested when the posted call runs, not when the number was typed.
            // While the timer stands still, no slots are filled.
            if (clock_ && parts_.window.queueClock()->isActive()) clock_->FillFreeSlots();
        });
    });
    connect(&taskList_, &TaskListAdapter::queueFinished, this, [this] {
        // Shows nothing while the window is in front, so the result is not needed.
        NotifyUnlessActive(parts_.window, QStringLiteral("下载队列已完成"),
                           QStringLiteral("任务列表中的任务均已结束"));
    });
}

// Takes the parts down by hand in the reverse order of their creation, so that none outlives the
// table or another part it was given.
DownloadController::~DownloadController() {
    // Threads first: they use the table, and the table's workers use the rest.
    cleaner_.reset();
    clock_.reset();
    queuer_.reset();
    actions_.reset();
    keeper_.reset();
    table_.reset();
}

void DownloadController::StopRunningDownloads() {
    // The downloads are ended first, so that changes this makes to the table come before the
    // flush.
    table_->KillRunningDownloads();
    if (keeper_) keeper_->Flush();
}

void DownloadController::RestoreQueue() {
    // Uses the save folder of the current options, so the settings have to be loaded before this
    // is called.
    if (keeper_) keeper_->Start(parts_.services.settings.Options().saveFolder);
}

DownloadController::Relaunch DownloadController::PendingRelaunch() const {
    // The caller gets a copy, so the lock is held only while it is made.
    std::lock_guard lock(mutex_);
    return relaunch_;
}

void DownloadController::SetPeriod(std::chrono::milliseconds period) {
    ui_.Post([this, period] {
        QTimer* timer = parts_.window.queueClock();
        // A period of zero has to stop the timer explicitly: QTimer started with 0 would fire on
        // every pass of the event loop. The change is posted because a QTimer may be started and
        // stopped only in its own thread.
        if (period.count() <= 0) {
            timer->stop();
        } else {
            timer->start(period);
        }
    });
}

void DownloadController::TickSoon() {
    ui_.Post([this] {
        // The timer may have been stopped between the request and this call; the extra tick is
        // then dropped.
        if (clock_ && parts_.window.queueClock()->isActive()) clock_->Tick();
    });
}

void DownloadController::BatchStarted(QueueButton batch) {
    ui_.Post([this, batch] {
        // Blocks a second start of the same batch and, with the parse button, a new parse while it
        // runs. The button of the other batch is not touched.
        BatchButton(batch).setEnabled(false);
        parts_.window.parseButton()->setEnabled(false);
    });
}

void DownloadController::BatchEnded(QueueButton batch, BatchEnd end) {
    ui_.Post([this, batch, end] {
        // The batch's own button comes back however the batch ended, unlike the parse button.
        BatchButton(batch).setEnabled(true);
        // A full table asks for a restart: parsing more would queue nothing.
        if (end == BatchEnd::Done) parts_.window.parseButton()->setEnabled(true);
    });
}

QPushButton& DownloadController::BatchButton(QueueButton batch) const {
    MainWindow& window = parts_.window;
    // Any value other than DownloadAll means the button for selected rows.
    return *(batch == QueueButton::DownloadAll ? window.downloadAllButton()
                                               : window.downloadSelectedButton());
}

void DownloadController::QueueAll() {
    // Makes one slot per row, then numbers them: three videos give rows 0, 1 and 2. An empty list
    // gives an empty batch.
    std::vector<std::size_t> rows(
        static_cast<std::size_t>(std::max(0, parts_.window.videoList()->topLevelItemCount())));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    queuer_->Start(QueueButton::DownloadAll, std::move(rows));
}

void DownloadController::QueueSelected() {
    // With nothing selected the queuer receives an empty vector.
    queuer_->Start(QueueButton::DownloadSelected, SelectedRows(parts_.window.videoList()));
}

void DownloadController::StopSelected() {
    // In list order; each item knows its table row, which removed rows no longer match.
    for (const std::size_t index : SelectedRows(parts_.window.taskList())) {
        const QTreeWidgetItem* item =
            parts_.window.taskList()->topLevelItem(static_cast<int>(index));
        // The position in the list and the row in the table differ once items are gone: if the
        // items of table rows 0 and 1 were removed, the first item shown belongs to table row 2.
        table_->StopTask(TaskListAdapter::RowOf(item));
    }
}

}  // namespace ferrodot
