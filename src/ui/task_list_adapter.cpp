/*
 * Turns changes of the task table's rows into changes of tree items. The overrides may run on a
 * foreign thread, so each copies what it needs into a queued call that Qt runs later on the
 * adapter's own thread. There ItemOf finds the item through items_, and ApplyState writes its
 * cells. ApplyState and RemoveTaskRow share the active flag kept in the status cell and the count
 * activeRows_, which must change together.
 */
#include "ui/task_list_adapter.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "download/download_progress.h"
#include "download/task_report.h"
#include "ui/task_progress_delegate.h"

namespace ferrodot {

namespace {

constexpr int kStatusColumn = 2;
constexpr int kSpeedColumn = 3;

}  // namespace

TaskListAdapter::TaskListAdapter(QTreeWidget* list, QObject* parent)
    : QObject(parent), list_(list) {}

void TaskListAdapter::AppendTaskRow(int row, const std::string& episodeTitle,
                                    const TaskState& state) {
    // The queued call outlives this function, so it holds its own texts and state rather than the
    // caller's references.
    const QStringList texts{QString::number(row), QString::fromStdString(episodeTitle)};
    QMetaObject::invokeMethod(
        this,
        [this, row, texts, state] {
            if (!list_) return;
            auto* item = new QTreeWidgetItem(texts);
            item->setData(0, Qt::UserRole, row);
            list_->addTopLevelItem(item);
            // Must come before ApplyState, which looks the item up here. A new item carries no
            // flag yet and so counts as inactive.
            items_[row] = item;
            ApplyState(row, state);
            list_->scrollToItem(item);
        },
        Qt::QueuedConnection);
}

void TaskListAdapter::SetTaskState(int row, const TaskState& state) {
    QMetaObject::invokeMethod(
        this, [this, row, state] { ApplyState(row, state); }, Qt::QueuedConnection);
}

void TaskListAdapter::RemoveTaskRow(int row) {
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            QTreeWidgetItem* item = ItemOf(row);
            if (item == nullptr) return;
            // A removed row that still waited no longer keeps the queue from being done.
            if (item->data(kStatusColumn, Qt::UserRole).toBool()) {
                item->setData(kStatusColumn, Qt::UserRole, false);
                if (--activeRows_ == 0) emit queueFinished();
            }
            // The entry goes before the item, so that ItemOf cannot hand out a dangling pointer;
            // deleting the item also takes it out of the tree.
            items_.erase(row);
            delete item;
        },
        Qt::QueuedConnection);
}

void TaskListAdapter::ShowRowAtTop(int row) {
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            if (QTreeWidgetItem* item = ItemOf(row))
                list_->scrollToItem(item, QAbstractItemView::PositionAtTop);
        },
        Qt::QueuedConnection);
}

int TaskListAdapter::RowOf(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
}

QTreeWidgetItem* TaskListAdapter::ItemOf(int row) const {
    // The list owns the items, so once it is gone the pointers in items_ are dead too.
    if (!list_) return nullptr;
    const auto it = items_.find(row);
    return it == items_.end() ? nullptr : it->second;
}

void TaskListAdapter::ApplyState(int row, const TaskState& state) {
    QTreeWidgetItem* item = ItemOf(row);
    if (item == nullptr) return;
    // Read before the new flag overwrites it below.
    const bool wasActive = item->data(kStatusColumn, Qt::UserRole).toBool();
    const bool isActive = IsActive(state);
    item->setText(kStatusColumn, QString::fromStdString(ListStatusText(state)));
    item->setToolTip(kStatusColumn, QString::fromStdString(StatusToolTip(state)));
    const bool failed = state.phase == TaskPhase::Failed && state.failure;
    // The empty string wipes the reason of an earlier failure when the row moves on.
    item->setData(kStatusColumn, TaskProgressDelegate::kReasonRole,
                  failed ? QString::fromStdString(FailureReasonText(*state.failure)) : QString());
    item->setData(kStatusColumn, Qt::UserRole, isActive);
    const std::optional<int> percent = DownloadPercent(state);
    // An invalid value tells the delegate to paint no bar, while 0 still counts as progress.
    item->setData(kStatusColumn, TaskProgressDelegate::kProgressRole,
                  percent ? QVariant(*percent) : QVariant());
    item->setText(kSpeedColumn, QString::fromStdString(SpeedColumnText(state)));

    // Only a change of the flag counts. With two active rows, the first to end takes activeRows_
    // from 2 to 1, the second takes it to 0 and emits; setting an ended state again does nothing.
    if (isActive == wasActive) return;
    activeRows_ += isActive ? 1 : -1;
    if (activeRows_ == 0) emit queueFinished();
}

}  // namespace ferrodot
