#include "ui/task_list_adapter.h"

#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "download/task_status.h"
#include "ui/main_window.h"
#include "ui/task_progress_delegate.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

constexpr int kStatus = 2;
constexpr int kSpeed = 3;

TEST(TaskListAdapterTest, DownloadingRowPaintsItsShareBehindTheText) {
    MainWindow window;
    QTreeWidget* list = window.taskList();
    TaskListAdapter adapter(list);
    adapter.AppendTaskRow(1, "第一集", task_status::kQueued);
    adapter.SetTaskStatus(1, task_status::StreamProgress(40, 50));  // 45 %
    window.show();
    test::ProcessEvents();
    QTreeWidgetItem* item = list->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(kStatus).toStdString(), task_status::StreamProgress(40, 50));
    list->clearSelection();
    list->setCurrentItem(nullptr);

    const QRect cell = list->visualItemRect(item).intersected(
        QRect(list->header()->sectionViewportPosition(kStatus), 0,
              list->header()->sectionSize(kStatus), list->viewport()->height()));
    const QImage image = list->viewport()->grab().toImage();
    const int y = cell.bottom() - 2;  // the bar's last line, under the text
    auto at = [&](double share) {
        return image.pixelColor(cell.left() + 1 + static_cast<int>((cell.width() - 2) * share), y);
    };
    EXPECT_EQ(at(0.05), at(0.40));  // the bar
    EXPECT_EQ(at(0.55), at(0.95));  // the rest of the cell
    EXPECT_NE(at(0.40), at(0.55));

    // Once the row joins, the bar goes.
    adapter.SetTaskStatus(1, task_status::kMerging);
    test::ProcessEvents();
    const QImage after = list->viewport()->grab().toImage();
    EXPECT_EQ(after.pixelColor(cell.left() + cell.width() / 4, y), at(0.95));
}

TEST(TaskListAdapterTest, SpeedColumnAndQueueEnd) {
    QTreeWidget list;
    list.setColumnCount(4);
    TaskListAdapter adapter(&list);
    QSignalSpy finished(&adapter, &TaskListAdapter::queueFinished);
    adapter.AppendTaskRow(1, "a", task_status::kQueued);
    adapter.AppendTaskRow(2, "b", task_status::kQueued);
    adapter.SetTaskStatus(1, task_status::kDownloading);
    adapter.SetTaskStatus(1, task_status::MirrorProgress(10));
    adapter.SetTaskBytes(1, 1000);
    test::ProcessEvents();
    QThread::msleep(50);
    adapter.SetTaskBytes(1, 200000);
    test::ProcessEvents();
    QTreeWidgetItem* first = list.topLevelItem(0);
    ASSERT_NE(first, nullptr);
    // Speed and time left: "N KB/s mm:ss" or "N.N MB/s mm:ss".
    EXPECT_TRUE(first->text(kSpeed).contains(QRegularExpression("^[0-9.]+ [KM]B/s [0-9:]+$")))
        << first->text(kSpeed).toStdString();

    adapter.SetTaskStatus(1, task_status::Finished(3));
    test::ProcessEvents();
    EXPECT_EQ(first->text(kSpeed), QString());
    EXPECT_EQ(finished.count(), 0);  // row 2 still waits
    adapter.SetTaskStatus(2, task_status::kStopped);
    test::ProcessEvents();
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace ferrodot
