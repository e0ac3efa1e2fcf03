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
    const QStringList texts{QString::number(row), QString::fromStdString(episodeTitle)};
    QMetaObject::invokeMethod(
        this,
        [this, row, texts, state] {
            if (!list_) return;
            list_->addTopLevelItem(new QTreeWidgetItem(texts));
            ApplyState(row, state);
        },
        Qt::QueuedConnection);
}

void TaskListAdapter::SetTaskState(int row, const TaskState& state) {
    QMetaObject::invokeMethod(
        this, [this, row, state] { ApplyState(row, state); }, Qt::QueuedConnection);
}

void TaskListAdapter::ApplyState(int row, const TaskState& state) {
    // Rows are never removed, so table row n is list item n - 1.
    QTreeWidgetItem* item = list_ ? list_->topLevelItem(row - 1) : nullptr;
    if (item == nullptr) return;
    const bool wasActive = item->data(kStatusColumn, Qt::UserRole).toBool();
    const bool isActive = IsActive(state);
    item->setText(kStatusColumn, QString::fromStdString(ListStatusText(state)));
    item->setToolTip(kStatusColumn, QString::fromStdString(StatusToolTip(state)));
    item->setData(kStatusColumn, Qt::UserRole, isActive);
    const std::optional<int> percent = DownloadPercent(state);
    item->setData(kStatusColumn, TaskProgressDelegate::kProgressRole,
                  percent ? QVariant(*percent) : QVariant());
    item->setText(kSpeedColumn, QString::fromStdString(SpeedColumnText(state)));

    if (isActive == wasActive) return;
    activeRows_ += isActive ? 1 : -1;
    if (activeRows_ == 0) emit queueFinished();
}

}  // namespace ferrodot
