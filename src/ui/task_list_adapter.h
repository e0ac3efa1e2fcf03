#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <map>

#include "download/download_progress.h"
#include "download/task_list_view.h"

class QTreeWidget;

namespace ferrodot {

// The task table's rows in 任务列表框 ("ID", "标题", "状态", "速度"). Called from any thread with
// the table locked; every change is posted to the list's own thread and applied there in order.
// A downloading row's status cell carries its share done for the progress bar, and "速度" its
// speed and time left.
class TaskListAdapter final : public QObject, public TaskListView {
    Q_OBJECT

  public:
    explicit TaskListAdapter(QTreeWidget* list, QObject* parent = nullptr);

    void AppendTaskRow(int row, const std::string& episodeTitle,
                       const std::string& status) override;
    void SetTaskStatus(int row, const std::string& status) override;
    void SetTaskBytes(int row, std::uint64_t bytes) override;

  signals:
    // The last row that waited or worked has ended.
    void queueFinished();

  private:
    void ApplyStatus(int row, const QString& text);

    QPointer<QTreeWidget> list_;
    QElapsedTimer clock_;
    std::map<int, TransferRate> rates_;  // rows that download now
    int activeRows_ = 0;                 // read and written on the list's thread only
};

}  // namespace ferrodot
