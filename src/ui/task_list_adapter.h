#pragma once

#include <QObject>
#include <QPointer>

#include "download/task_list_view.h"

#include <map>

class QTreeWidget;
class QTreeWidgetItem;

namespace ferrodot {

// The task table's rows in 任务列表框 ("ID", "标题", "状态", "速度"). Called from any thread with
// the table locked; every change is posted to the list's own thread and applied there in order.
// New rows are scrolled into view. Each row shows its state: the status text (after a failure's
// text its reason, and the details in the cell's tool tip), the share done as a bar behind a
// downloading row's status, and its speed and time left in "速度".
class TaskListAdapter final : public QObject, public TaskListView {
    Q_OBJECT

  public:
    explicit TaskListAdapter(QTreeWidget* list, QObject* parent = nullptr);

    void AppendTaskRow(int row, const std::string& episodeTitle, const TaskState& state) override;
    void SetTaskState(int row, const TaskState& state) override;
    void RemoveTaskRow(int row) override;
    void ShowRowAtTop(int row) override;

    // The table row an item of the list shows; 0 for none.
    static int RowOf(const QTreeWidgetItem* item);
    // The list item of a table row, or nullptr (removed, or not shown yet).
    QTreeWidgetItem* ItemOf(int row) const;

  signals:
    // The last row that waited or worked has ended.
    void queueFinished();

  private:
    void ApplyState(int row, const TaskState& state);

    QPointer<QTreeWidget> list_;
    // Read and written on the list's thread only.
    std::map<int, QTreeWidgetItem*> items_;  // owned by the list
    int activeRows_ = 0;
};

}  // namespace ferrodot
