#include "ui/task_list_adapter.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "download/task_status.h"
#include "ui/task_progress_delegate.h"

namespace ferrodot {

namespace {

constexpr int kStatusColumn = 2;
constexpr int kSpeedColumn = 3;

}  // namespace

TaskListAdapter::TaskListAdapter(QTreeWidget* list, QObject* parent)
    : QObject(parent), list_(list) {
    clock_.start();
}

void TaskListAdapter::AppendTaskRow(int row, const std::string& episodeTitle,
                                    const std::string& status) {
    const QStringList texts{QString::number(row), QString::fromStdString(episodeTitle)};
    const QString statusText = QString::fromStdString(status);
    QMetaObject::invokeMethod(
        this,
        [this, row, texts, statusText] {
            if (!list_) return;
            list_->addTopLevelItem(new QTreeWidgetItem(texts));
            ApplyStatus(row, statusText);
        },
        Qt::QueuedConnection);
}

void TaskListAdapter::SetTaskStatus(int row, const std::string& status) {
    const QString text = QString::fromStdString(status);
    QMetaObject::invokeMethod(
        this, [this, row, text] { ApplyStatus(row, text); }, Qt::QueuedConnection);
}

void TaskListAdapter::SetTaskBytes(int row, std::uint64_t bytes) {
    QMetaObject::invokeMethod(
        this,
        [this, row, bytes, seconds = static_cast<double>(clock_.elapsed()) / 1000.0] {
            // Rows are never removed, so table row n is list item n - 1.
            QTreeWidgetItem* item = list_ ? list_->topLevelItem(row - 1) : nullptr;
            if (item == nullptr || !rates_.contains(row)) return;
            TransferRate& rate = rates_[row];
            rate.Add(seconds, bytes);
            const QString text = QString::fromStdString(
                rate.Text(DownloadPercent(item->text(kStatusColumn).toStdString())));
            item->setText(kSpeedColumn, text);
        },
        Qt::QueuedConnection);
}

void TaskListAdapter::ApplyStatus(int row, const QString& text) {
    QTreeWidgetItem* item = list_ ? list_->topLevelItem(row - 1) : nullptr;
    if (item == nullptr) return;
    const std::string after = text.toStdString();
    const bool wasActive = item->data(kStatusColumn, Qt::UserRole).toBool();
    const bool isActive = IsActiveStatus(after);
    item->setText(kStatusColumn, text);
    item->setData(kStatusColumn, Qt::UserRole, isActive);

    if (const std::optional<int> percent = DownloadPercent(after)) {
        item->setData(kStatusColumn, TaskProgressDelegate::kProgressRole, *percent);
        rates_.try_emplace(row);
    } else if (after.rfind(task_status::kDownloading, 0) != 0) {
        // The download is over (joined, failed, stopped): no bar and no speed any more.
        item->setData(kStatusColumn, TaskProgressDelegate::kProgressRole, QVariant());
        item->setText(kSpeedColumn, QString());
        rates_.erase(row);
    }
    if (isActive == wasActive) return;
    activeRows_ += isActive ? 1 : -1;
    if (activeRows_ == 0) emit queueFinished();
}

}  // namespace ferrodot
