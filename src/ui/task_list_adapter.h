#pragma once

#include <QObject>
#include <QPointer>

#include "download/task_list_view.h"

class QTreeWidget;

namespace ferrodot {

// The task table's rows in 任务列表框 ("ID", "标题", "状态"). Called from any thread with the table
// locked; every change is posted to the list's own thread and applied there in order.
class TaskListAdapter final : public QObject, public TaskListView {
    Q_OBJECT

  public:
    explicit TaskListAdapter(QTreeWidget* list, QObject* parent = nullptr);

    void AppendTaskRow(int row, const std::string& episodeTitle,
                       const std::string& status) override;
    void SetTaskStatus(int row, const std::string& status) override;

  private:
    QPointer<QTreeWidget> list_;
};

}  // namespace ferrodot
