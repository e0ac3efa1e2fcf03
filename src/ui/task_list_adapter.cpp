#include "ui/task_list_adapter.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace ferrodot {

namespace {

constexpr int kStatusColumn = 2;

}  // namespace

TaskListAdapter::TaskListAdapter(QTreeWidget* list, QObject* parent)
    : QObject(parent), list_(list) {}

void TaskListAdapter::AppendTaskRow(int row, const std::string& episodeTitle,
                                    const std::string& status) {
    const QStringList texts{QString::number(row), QString::fromStdString(episodeTitle),
                            QString::fromStdString(status)};
    QMetaObject::invokeMethod(
        this,
        [this, texts] {
            if (list_) list_->addTopLevelItem(new QTreeWidgetItem(texts));
        },
        Qt::QueuedConnection);
}

void TaskListAdapter::SetTaskStatus(int row, const std::string& status) {
    const QString text = QString::fromStdString(status);
    QMetaObject::invokeMethod(
        this,
        [this, row, text] {
            if (!list_) return;
            // Rows are never removed, so table row n is list item n - 1.
            if (QTreeWidgetItem* item = list_->topLevelItem(row - 1)) {
                item->setText(kStatusColumn, text);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace ferrodot
