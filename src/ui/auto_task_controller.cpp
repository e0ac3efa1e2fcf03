/*
 * Ties the auto-task panel of the main window to the task list, the commands and the run. Clicks
 * arrive on the UI thread, become a row number or a link, and go to AutoTaskCommands or the run
 * slot. Changes of the list come back through the AutoTaskListView methods, which queue them for
 * the UI thread. The API box is copied into box_ under boxMutex_, so that State() never touches a
 * widget. On destruction the run has to end before the list loses its view.
 */
#include "ui/auto_task_controller.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/preferences.h"
#include "app/run_slot.h"
#include "service_client/parse_service.h"
#include "service_client/pasted_links.h"
#include "ui/main_window.h"

namespace ferrodot {
namespace {

// The column order is relied on elsewhere: SetAutoTaskEndpointCell writes the endpoint to column
// 3, the fourth one here.
QTreeWidgetItem* RowItem(const AutoTaskRow& row) {
    return new QTreeWidgetItem(
        QStringList{QString::number(row.id), QString::fromStdString(row.title),
                    QString::fromStdString(row.seasonId), QString::fromStdString(row.endpoint)});
}

}  // namespace

AutoTaskController::AutoTaskController(AutoTaskParts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      view_(parts.window.autoTaskList()),
      endpointBox_(parts.window.endpointBox()),
      list_(parts.listPath, parts.services.logger),
      runContext_{list_, parts.tasks, parts.service, parts.services, *this, parts.archive},
      commands_(list_, parts.services.dialogs, parts.service, *this, parts.services.threads) {
    // From here the list reports its changes to this object; the destructor takes the view away
    // again.
    list_.SetView(this);

    // Keep the copy of the API box current, whoever fills or changes it.
    QComboBox* box = endpointBox_;
    // The model's signals cover entries that are added, removed or relabelled; the two signals of
    // the box itself cover the choice and the typed text.
    QAbstractItemModel* model = box->model();
    auto refresh = [this] { RefreshEndpointBox(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refresh);
    connect(model, &QAbstractItemModel::modelReset, this, refresh);
    connect(model, &QAbstractItemModel::dataChanged, this, refresh);
    connect(box, &QComboBox::currentIndexChanged, this, refresh);
    connect(box, &QComboBox::editTextChanged, this, refresh);
    // The signals tell only of later changes, so what the box holds now is copied once by hand.
    RefreshEndpointBox();

    MainWindow& window = parts.window;
    connect(&window, &MainWindow::addAutoTaskClicked, this, &AutoTaskController::AddAutoTask);
    connect(&window, &MainWindow::deleteAutoTaskClicked, this,
            [this] { commands_.DeleteAutoTask(SelectedRow()); });
    connect(&window, &MainWindow::changeTaskEndpointClicked, this,
            [this] { commands_.ChangeAutoTaskEndpoint(SelectedRow()); });
    connect(&window, &MainWindow::runAutoTasksClicked, this, &AutoTaskController::StartAutoTaskRun);
    connect(&window, &MainWindow::autoTaskActivated, this, &AutoTaskController::OpenAutoTask);
}

AutoTaskController::~AutoTaskController() {
    // Stop only asks the run to end and Wait blocks until it has. Both are needed before the
    // members go, because runContext_ refers to list_ and to this object.
    parts_.autoTaskRun.Stop();
    parts_.autoTaskRun.Wait();
    // Members are destroyed in reverse order of declaration, so commands_ still goes before list_,
    // which it refers to.
    list_.SetView(nullptr);
}

void AutoTaskController::LoadAutoTaskList() {
    list_.LoadAutoTaskList(State());
}

void AutoTaskController::StartAutoTaskRun() {
    // A run already going has been told to the user; there is nothing more to do.
    (void)ferrodot::StartAutoTaskRun(parts_.autoTaskRun, runContext_, parts_.services.dialogs);
}

void AutoTaskController::StartHandedOnRun(bool exitAsked) {
    Logger& logger = parts_.services.logger;
    if (parts_.autoTaskRun.IsRunning()) {
        logger.WriteLog("另一次启动要求执行自动任务，自动任务正在进行中，不再重复启动");
    } else {
        logger.WriteLog("另一次启动要求执行自动任务，在此窗口中执行");
        // Nobody may be there to answer a box: the run is started only when none goes.
        (void)ferrodot::StartAutoTaskRun(parts_.autoTaskRun, runContext_, parts_.services.dialogs);
    }
    // Logged in both cases, whether a run was started or one was already going.
    if (exitAsked) logger.WriteLog("此窗口不是由该次启动打开的，完成后不会自动退出（-e 未采用）");
}

void AutoTaskController::AddAutoTask() {
    // The season the box names, as a parse reads it: share text and bare ids work here too.
    const std::string text = parts_.window.linkEdit()->text().toStdString();
    // Taken at the moment of the click, together with the text of the link box.
    const int quality = parts_.services.settings.Options().qualityValue;
    // Of several pasted links only the first becomes an auto task.
    commands_.StartAddAutoTask(LinksToParse(text, parts_.service.Identity().siteUrl).front(),
                               quality);
}

void AutoTaskController::OpenAutoTask(int row) {
    const std::optional<OpenAutoTaskPlan> plan =
        commands_.OpenAutoTask(row, parts_.services.settings.DefaultEndpoint());
    // Without a plan nothing is opened, and the link box, the API box and the endpoint stay
    // untouched.
    if (!plan) return;
    MainWindow& window = parts_.window;
    window.linkEdit()->setText(QString::fromStdString(plan->link));
    QComboBox* box = window.endpointBox();
    // An endpoint that is an entry of the box is selected; any other can be shown only as typed
    // text, so a box that is not editable keeps its display.
    if (plan->entryIndex) {
        box->setCurrentIndex(*plan->entryIndex);
    } else if (box->isEditable()) {
        box->setEditText(QString::fromStdString(plan->editText));
    }
    // Link, box and endpoint are all set before the click, because click() emits the button's
    // signal at once. It does nothing while the button is disabled.
    parts_.services.settings.UseEndpoint(plan->endpoint);
    window.parseButton()->click();
}

// Gives no value when the tree is gone or nothing is selected; the commands receive that empty
// optional as it is.
std::optional<int> AutoTaskController::SelectedRow() const {
    if (!view_) return std::nullopt;
    const QList<QTreeWidgetItem*> selected = view_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return view_->indexOfTopLevelItem(selected.front());
}

void AutoTaskController::ShowAutoTaskRows(const std::vector<AutoTaskRow>& rows) {
    // The rows are captured by value, since the caller's vector may be gone when the call runs.
    // The captured QPointer turns null if the tree is deleted first. Queued calls run in order, so
    // a row appended later lands behind these.
    QMetaObject::invokeMethod(
        this,
        [view = view_, rows] {
            if (!view) return;
            view->clear();
            QList<QTreeWidgetItem*> items;
            for (const AutoTaskRow& row : rows) items.append(RowItem(row));
            view->addTopLevelItems(items);
        },
        Qt::QueuedConnection);
}

void AutoTaskController::AppendAutoTaskRow(const AutoTaskRow& row) {
    QMetaObject::invokeMethod(
        this,
        [view = view_, row] {
            if (view) view->addTopLevelItem(RowItem(row));
        },
        Qt::QueuedConnection);
}

void AutoTaskController::SetAutoTaskEndpointCell(int rowIndex, const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [view = view_, rowIndex, text = QString::fromStdString(text)] {
            if (!view) return;
            // topLevelItem gives null for a row outside the tree, and the change is then dropped.
            if (QTreeWidgetItem* item = view->topLevelItem(rowIndex)) item->setText(3, text);
        },
        Qt::QueuedConnection);
}

EndpointBoxState AutoTaskController::State() {
    // The lock covers the copy only; the caller works on its own state afterwards.
    std::lock_guard lock(boxMutex_);
    return box_;
}

void AutoTaskController::RefreshEndpointBox() {
    if (!endpointBox_) return;
    // Built before the lock is taken, so that a reader on another thread waits only for the move.
    // Entry i of the copy is entry i of the box.
    EndpointBoxState state;
    for (int i = 0; i < endpointBox_->count(); ++i) {
        state.entries.push_back(endpointBox_->itemText(i).toStdString());
    }
    state.currentIndex = endpointBox_->currentIndex();
    state.shownText = endpointBox_->currentText().toStdString();
    std::lock_guard lock(boxMutex_);
    box_ = std::move(state);
}

}  // namespace ferrodot
